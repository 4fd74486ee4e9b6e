/*
 * Builds a flow graph from JSON text and answers lookups on it. Parse reads every state first and
 * checks the start state and the transition targets afterwards, because a name may refer to a
 * state written further down. It then collects the managed views, and rethrows reader errors as
 * FlowGraphError with the graph's name. LoadFile fetches the text and hands it to Parse.
 */
#include "engine/ui/FlowGraph.h"

#include "engine/base/JsonReader.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace engine {

namespace {

using Reader = OrderedJsonReader;

// A missing key gives an empty list, while a value that is not an array is an error. Order and
// duplicates are kept, so an index in the result is also the index in the JSON array.
std::vector<std::string> Names(const Reader& object, const char* key) {
    std::vector<std::string> names;
    const auto list = object.Find(key);
    if (!list) {
        return names;
    }
    if (!list->Value().is_array()) {
        list->Expected("an array of view names");
    }
    for (const Reader& entry : list->Items()) {
        names.push_back(entry.NonEmptyString("a view name"));
    }
    return names;
}

// Each transition with the reader of its target, so that an unknown target can be named once
// every state is known.
using Transitions = std::vector<std::pair<std::pair<std::string, std::string>, Reader>>;

Transitions ReadTransitions(const Reader& object) {
    if (!object.Value().is_object()) {
        object.Expected("an object of event names to state names");
    }
    Transitions transitions;
    for (const auto& [event, target] : object.Members()) {
        if (event.empty()) {
            target.Fail("expected an event name, got an empty key");
        }
        if (!target.Value().is_string()) {
            target.Expected("the name of a state");
        }
        transitions.push_back({{event, target.String()}, target});
    }
    return transitions;
}

// Drops the readers, which serve only to place errors while parsing; the graph keeps just the name
// pairs.
std::vector<std::pair<std::string, std::string>> Plain(const Transitions& transitions) {
    std::vector<std::pair<std::string, std::string>> plain;
    plain.reserve(transitions.size());
    for (const auto& entry : transitions) {
        plain.push_back(entry.first);
    }
    return plain;
}

}  // namespace

FlowGraph FlowGraph::Parse(std::string_view text) {
    // Declared outside the try so that the handler can still read the name.
    FlowGraph graph;
    try {
        const Reader::Json document = Reader::Parse(text);
        const Reader root(document);
        root.RequireObject();
        // Read before the key check, so that an error from there on starts with "Flow graph
        // 'Creation': " instead of plain "Flow graph: ".
        graph._name = root.String("name", "");
        root.RequireOnlyKeys({"name", "start", "views", "states", "any"});

        const Reader start = root.Get("start");
        graph._start = start.NonEmptyString("the name of a state");

        const Reader states = root.Get("states");
        states.RequireNonEmptyObject("an object with at least one state");
        std::vector<Transitions> stateTransitions;
        for (const auto& [stateName, body] : states.Members()) {
            body.RequireOnlyKeys({"show", "hide", "hideOthers", "instant", "on"});
            FlowGraphState state;
            state.name = stateName;
            state.show = Names(body, "show");
            state.hide = Names(body, "hide");
            state.hideOthers = body.Bool("hideOthers", false);
            state.instant = body.Bool("instant", false);
            stateTransitions.emplace_back();
            if (const auto on = body.Find("on")) {
                stateTransitions.back() = ReadTransitions(*on);
                state.transitions = Plain(stateTransitions.back());
            }
            // Entering a state hides first and shows afterwards, so a view in both lists would get
            // both calls. With show [A, B] and hide [C, B], i is 1 and the error points at the
            // second entry of "hide".
            for (std::size_t i = 0; i < state.hide.size(); ++i) {
                const std::string& view = state.hide[i];
                if (std::find(state.show.begin(), state.show.end(), view) != state.show.end()) {
                    body.Get("hide").At(i).Refuse("a view the state does not also show");
                }
            }
            graph._states.push_back(std::move(state));
        }
        Transitions any;
        if (const auto found = root.Find("any")) {
            any = ReadTransitions(*found);
            graph._anyTransitions = Plain(any);
        }

        if (graph.FindState(graph._start) == nullptr) {
            start.Refuse("the name of one of the states");
        }
        // The "any" targets join the states' own so that one loop checks both; _anyTransitions
        // already holds its copy. FlowGraphController dereferences a target's state without a null
        // check and relies on this.
        stateTransitions.push_back(std::move(any));
        for (const Transitions& transitions : stateTransitions) {
            for (const auto& [transition, target] : transitions) {
                if (graph.FindState(transition.second) == nullptr) {
                    target.Refuse("the name of one of the states");
                }
            }
        }

        std::set<std::string> seen;
        // for_each copies this lambda, but the captures are references, so the copies share one
        // set and one list. A name stays where it first appears: views [A, B] and a state that
        // shows B and hides C give A, B, C.
        auto manage = [&](const std::string& view) {
            if (seen.insert(view).second) {
                graph._managedViews.push_back(view);
            }
        };
        for (const std::string& view : Names(root, "views")) {
            manage(view);
        }
        for (const FlowGraphState& state : graph._states) {
            std::for_each(state.show.begin(), state.show.end(), manage);
            std::for_each(state.hide.begin(), state.hide.end(), manage);
        }
    } catch (const JsonReadError& error) {
        throw FlowGraphError("Flow graph" +
                             (graph._name.empty() ? std::string() : " '" + graph._name + "'") +
                             ": " + error.what());
    }
    return graph;
}

FlowGraph FlowGraph::LoadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw FlowGraphError("Flow graph: cannot read '" + path + "'");
    }
    std::ostringstream text;
    text << file.rdbuf();
    return Parse(text.str());
}

// The pointer goes into _states, so it must not outlive the graph.
const FlowGraphState* FlowGraph::FindState(std::string_view name) const {
    for (const FlowGraphState& state : _states) {
        if (state.name == name) {
            return &state;
        }
    }
    return nullptr;
}

// The first match in written order wins. A state that is unknown or has no such event falls
// through to the "any" list.
std::optional<std::string> FlowGraph::Target(std::string_view state, std::string_view event) const {
    if (const FlowGraphState* current = FindState(state)) {
        for (const auto& [name, target] : current->transitions) {
            if (name == event) {
                return target;
            }
        }
    }
    for (const auto& [name, target] : _anyTransitions) {
        if (name == event) {
            return target;
        }
    }
    return std::nullopt;
}

}  // namespace engine
