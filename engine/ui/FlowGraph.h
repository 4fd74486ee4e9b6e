#pragma once
// A UI flow graph: named states, each showing and hiding views by name, and transitions between
// states on named events. A FlowGraphController plays one. The graph is read from JSON:
//
//   {
//     "name": "Creation",                  optional; names the graph in log lines
//     "start": "Init",                     required; the state entered first
//     "views": ["Init", "Scanning"],       optional; more views the graph manages
//     "states": {                          required, at least one state
//       "Init": {
//         "show": ["InitView"],            optional; views shown on entering the state
//         "hide": ["ScanningView"],        optional; views hidden on entering it
//         "hideOthers": false,             optional; also hide every managed view not shown here
//         "instant": false,                optional; show and hide without animations
//         "on": { "AppInitComplete": "Scanning" }   optional; event name -> next state
//       },
//       "Scanning": { "show": ["ScanningView"], "hide": ["InitView"] }
//     },
//     "any": { "ShowVideoPlayer": "Video" }  optional; transitions taken from every state
//   }
//
// The managed views are the "views" list plus every view any state shows or hides. When a graph
// starts, the managed views its start state does not show are hidden at once, so it always
// starts from a known screen. A state's own "on" wins over "any". A transition to the current
// state enters it again. Unknown keys are refused, so a misspelt key is an error rather than a
// silently ignored setting.

#include "engine/ui/Fwd.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// A malformed graph; the message names the problem (and the state or event involved).
class FlowGraphError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FlowGraphState {
    std::string name;
    std::vector<std::string> show;
    std::vector<std::string> hide;
    bool hideOthers = false;
    bool instant = false;
    std::vector<std::pair<std::string, std::string>> transitions;  // event -> state, as written
};

class FlowGraph {
public:
    // Throws FlowGraphError.
    [[nodiscard]] static FlowGraph Parse(std::string_view json);
    [[nodiscard]] static FlowGraph LoadFile(const std::string& path);

    [[nodiscard]] const std::string& Name() const { return _name; }
    [[nodiscard]] const std::string& StartState() const { return _start; }
    [[nodiscard]] const std::vector<FlowGraphState>& States() const { return _states; }
    [[nodiscard]] const FlowGraphState* FindState(std::string_view name) const;
    // The state `event` leads to from `state`; empty when the event is not handled there.
    [[nodiscard]] std::optional<std::string> Target(std::string_view state,
                                                    std::string_view event) const;
    [[nodiscard]] const std::vector<std::string>& ManagedViews() const { return _managedViews; }

private:
    std::string _name;
    std::string _start;
    std::vector<FlowGraphState> _states;
    std::vector<std::pair<std::string, std::string>> _anyTransitions;
    std::vector<std::string> _managedViews;
};

}  // namespace engine
