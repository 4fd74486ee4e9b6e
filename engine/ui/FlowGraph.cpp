#include "engine/ui/FlowGraph.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace engine {

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void Fail(const std::string& graph, const std::string& message) {
    throw FlowGraphError("Flow graph" + (graph.empty() ? std::string() : " '" + graph + "'") +
                         ": " + message);
}

void CheckKeys(const Json& object, std::initializer_list<const char*> allowed,
               const std::string& graph, const std::string& where) {
    for (const auto& item : object.items()) {
        // A named reference rather than a structured binding: clang before 16 cannot capture
        // bindings in a lambda, and the fuzz targets build with clang.
        const std::string& key = item.key();
        const bool known = std::any_of(allowed.begin(), allowed.end(),
                                       [&](const char* name) { return key == name; });
        if (!known) {
            Fail(graph, where + "unknown key '" + key + "'");
        }
    }
}

std::vector<std::string> Names(const Json& object, const char* key, const std::string& graph,
                               const std::string& where) {
    std::vector<std::string> names;
    const auto it = object.find(key);
    if (it == object.end()) {
        return names;
    }
    if (!it->is_array()) {
        Fail(graph, where + "'" + key + "' must be a list of view names");
    }
    for (const Json& entry : *it) {
        if (!entry.is_string() || entry.get<std::string>().empty()) {
            Fail(graph, where + "'" + key + "' must be a list of view names");
        }
        names.push_back(entry.get<std::string>());
    }
    return names;
}

bool Flag(const Json& object, const char* key, const std::string& graph, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return false;
    }
    if (!it->is_boolean()) {
        Fail(graph, where + "'" + key + "' must be true or false");
    }
    return it->get<bool>();
}

std::vector<std::pair<std::string, std::string>> Transitions(const Json& object,
                                                             const std::string& graph,
                                                             const std::string& where) {
    std::vector<std::pair<std::string, std::string>> transitions;
    if (!object.is_object()) {
        Fail(graph, where + "transitions must be an object of event names to state names");
    }
    for (const auto& [event, target] : object.items()) {
        if (event.empty()) {
            Fail(graph, where + "an event name is empty");
        }
        if (!target.is_string()) {
            Fail(graph, where + "event '" + event + "' must name a state");
        }
        transitions.emplace_back(event, target.get<std::string>());
    }
    return transitions;
}

}  // namespace

FlowGraph FlowGraph::Parse(std::string_view text) {
    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::exception& error) {
        // Not only parse_error: a number too large for a double is out_of_range.
        throw FlowGraphError(std::string("Flow graph: not valid JSON: ") + error.what());
    }
    if (!root.is_object()) {
        Fail("", "the document must be a JSON object");
    }
    FlowGraph graph;
    if (const auto it = root.find("name"); it != root.end()) {
        if (!it->is_string()) {
            Fail("", "'name' must be a string");
        }
        graph._name = it->get<std::string>();
    }
    const std::string& name = graph._name;
    CheckKeys(root, {"name", "start", "views", "states", "any"}, name, "");

    const auto start = root.find("start");
    if (start == root.end() || !start->is_string() || start->get<std::string>().empty()) {
        Fail(name, "missing start state ('start' must name a state)");
    }
    graph._start = start->get<std::string>();

    const auto states = root.find("states");
    if (states == root.end() || !states->is_object() || states->empty()) {
        Fail(name, "'states' must be an object with at least one state");
    }
    for (const auto& [stateName, body] : states->items()) {
        const std::string where = "state '" + stateName + "': ";
        if (!body.is_object()) {
            Fail(name, where + "must be an object");
        }
        CheckKeys(body, {"show", "hide", "hideOthers", "instant", "on"}, name, where);
        FlowGraphState state;
        state.name = stateName;
        state.show = Names(body, "show", name, where);
        state.hide = Names(body, "hide", name, where);
        state.hideOthers = Flag(body, "hideOthers", name, where);
        state.instant = Flag(body, "instant", name, where);
        if (const auto on = body.find("on"); on != body.end()) {
            state.transitions = Transitions(*on, name, where);
        }
        for (const std::string& view : state.show) {
            if (std::find(state.hide.begin(), state.hide.end(), view) != state.hide.end()) {
                Fail(name, where + "view '" + view + "' is both shown and hidden");
            }
        }
        graph._states.push_back(std::move(state));
    }
    if (const auto any = root.find("any"); any != root.end()) {
        graph._anyTransitions = Transitions(*any, name, "'any': ");
    }

    if (graph.FindState(graph._start) == nullptr) {
        Fail(name, "start state '" + graph._start + "' is not one of the states");
    }
    for (const FlowGraphState& state : graph._states) {
        for (const auto& [event, target] : state.transitions) {
            if (graph.FindState(target) == nullptr) {
                Fail(name, "state '" + state.name + "': event '" + event +
                               "' leads to unknown state '" + target + "'");
            }
        }
    }
    for (const auto& [event, target] : graph._anyTransitions) {
        if (graph.FindState(target) == nullptr) {
            Fail(name, "'any': event '" + event + "' leads to unknown state '" + target + "'");
        }
    }

    std::set<std::string> seen;
    auto manage = [&](const std::string& view) {
        if (seen.insert(view).second) {
            graph._managedViews.push_back(view);
        }
    };
    for (const std::string& view : Names(root, "views", name, "")) {
        manage(view);
    }
    for (const FlowGraphState& state : graph._states) {
        std::for_each(state.show.begin(), state.show.end(), manage);
        std::for_each(state.hide.begin(), state.hide.end(), manage);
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

const FlowGraphState* FlowGraph::FindState(std::string_view name) const {
    for (const FlowGraphState& state : _states) {
        if (state.name == name) {
            return &state;
        }
    }
    return nullptr;
}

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
