// Fuzzes the flow graph reader. Bad documents must fail with FlowGraphError and nothing else. A
// graph that reads must keep the rules the reader promises (its start and every transition
// name a state, no view both shown and hidden, the managed views are each shown or hidden view
// once), and, written back in the documented form, must read as the same graph.
#include "engine/ui/FlowGraph.h"
#include "fuzz/FuzzSupport.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace {

using engine::FlowGraph;
using engine::FlowGraphState;
using Json = nlohmann::ordered_json;

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Runs before Write, which relies on the unique state names checked here.
void CheckRules(const FlowGraph& graph) {
    fuzz::Check(!graph.States().empty(), "a graph has a state");
    fuzz::Check(graph.FindState(graph.StartState()) != nullptr, "the start is one of the states");
    std::set<std::string> views;
    for (const FlowGraphState& state : graph.States()) {
        // Compares addresses, not names: if two states were both called "home", the lookup could
        // return only one of them and the check would fail on the other.
        fuzz::Check(graph.FindState(state.name) == &state, "state names are unique");
        for (const std::string& view : state.show) {
            // Looking from the shown side is enough to find a view that is in both lists, so the
            // loop over hidden views checks only the name.
            fuzz::Check(!view.empty() && !Contains(state.hide, view),
                        "a shown view is named and not hidden by the same state", view);
            views.insert(view);
        }
        for (const std::string& view : state.hide) {
            fuzz::Check(!view.empty(), "a hidden view is named");
            views.insert(view);
        }
        for (const auto& [event, target] : state.transitions) {
            fuzz::Check(!event.empty(), "an event is named");
            fuzz::Check(graph.FindState(target) != nullptr, "a transition leads to a state",
                        target);
            // Asks only that the event leads to some existing state, not that the answer equals
            // the target listed here.
            const std::optional<std::string> taken = graph.Target(state.name, event);
            fuzz::Check(taken.has_value() && graph.FindState(*taken) != nullptr,
                        "a state's own event is taken");
        }
    }
    const std::vector<std::string>& managed = graph.ManagedViews();
    // Serves two checks: a repeated view makes the set smaller than the list (a, b, a gives 2
    // against 3), and std::includes needs both ranges sorted, which sets are.
    const std::set<std::string> unique(managed.begin(), managed.end());
    fuzz::Check(unique.size() == managed.size(), "each managed view is listed once");
    // Goes one way only: a managed view that no state shows or hides is accepted.
    fuzz::Check(std::includes(unique.begin(), unique.end(), views.begin(), views.end()),
                "every shown or hidden view is managed");
}

Json Names(const std::vector<std::string>& names) {
    // Starting from an array makes an empty list come out as [] instead of null.
    Json list = Json::array();
    for (const std::string& name : names) {
        list.push_back(name);
    }
    return list;
}

// The documented form of a graph. "views" carries every managed view, which the reader must
// take as the same set, in the same order.
std::string Write(const FlowGraph& graph) {
    Json root = Json::object();
    // An unnamed graph is written without the key, and the comparison after the second read
    // expects an empty name again.
    if (!graph.Name().empty()) {
        root["name"] = graph.Name();
    }
    root["start"] = graph.StartState();
    root["views"] = Names(graph.ManagedViews());
    // The ordered JSON type keeps keys in the order they were added, so states are written in the
    // graph's own order. A sorting type would reorder them, and SameStates compares by position.
    Json states = Json::object();
    for (const FlowGraphState& state : graph.States()) {
        Json body = Json::object();
        body["show"] = Names(state.show);
        body["hide"] = Names(state.hide);
        body["hideOthers"] = state.hideOthers;
        body["instant"] = state.instant;
        Json on = Json::object();
        for (const auto& [event, target] : state.transitions) {
            on[event] = target;
        }
        body["on"] = on;
        states[state.name] = body;
    }
    root["states"] = states;
    return root.dump();
}

bool SameStates(const FlowGraph& a, const FlowGraph& b) {
    // Also keeps the index below in range for both graphs.
    if (a.States().size() != b.States().size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.States().size(); ++i) {
        const FlowGraphState& x = a.States()[i];
        const FlowGraphState& y = b.States()[i];
        // Lists are compared in order, so the same views shown in another order count as a
        // difference.
        if (x.name != y.name || x.show != y.show || x.hide != y.hide ||
            x.hideOthers != y.hideOthers || x.instant != y.instant ||
            x.transitions != y.transitions) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<FlowGraph> graph;
    try {
        graph = FlowGraph::Parse(text);
    } catch (const engine::FlowGraphError&) {
        // A refusal is a valid outcome. Any other exception is not caught here and so ends the run
        // as a finding.
        return 0;
    }
    CheckRules(*graph);

    const std::string written = Write(*graph);
    std::optional<FlowGraph> again;
    try {
        again = FlowGraph::Parse(written);
    } catch (const engine::FlowGraphError& error) {
        // Violation does not return, so past this block the second graph is known to hold a value.
        fuzz::Violation("a graph that reads, written back, reads again", error.what());
    }
    // The written text goes along as the detail, so a failure shows the document that read
    // differently.
    fuzz::Check(again->Name() == graph->Name() && again->StartState() == graph->StartState() &&
                    SameStates(*graph, *again) && again->ManagedViews() == graph->ManagedViews(),
                "a graph that reads, written back, reads as the same graph", written);
    return 0;
}
