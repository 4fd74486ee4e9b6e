#pragma once
// Plays a FlowGraph: enters its start state once it has a graph and is enabled, and moves
// between states on events, showing and hiding the states' views (found by name with
// View::Find). Events come to one controller (SendEvent) or to every active one (Broadcast, the
// way the module sends its view-graph events). An event the current state does not handle is
// logged as a warning naming the event and the state, and ignored. Events sent while a state is
// being entered (from a view's show or hide listeners) wait until it is entered.
//
// Controllers have names, so that the scene can create them by name and find them again.

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/ui/FlowGraph.h"
#include "engine/ui/Fwd.h"
#include "engine/ui/UiEvent.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class FlowGraphController final : public Component {
public:
    // Raised after each state is entered, with the state left ("" at the start) and the state
    // entered.
    UiEvent<const std::string&, const std::string&> onStateChanged;

    // A new inactive object "GraphController - <name>" (under `parent` when given) carrying a
    // controller of that name; give it a graph and activate it to start.
    static Handle<FlowGraphController> Create(const std::string& controllerName,
                                              Transform* parent = nullptr);

    [[nodiscard]] const std::string& ControllerName() const { return _controllerName; }
    void SetControllerName(std::string name) { _controllerName = std::move(name); }

    // Replaces the graph; an enabled controller starts it at once.
    void SetGraph(FlowGraph graph);
    [[nodiscard]] const FlowGraph* Graph() const { return _graph ? &*_graph : nullptr; }
    [[nodiscard]] bool HasStarted() const { return _started; }
    // Empty before the graph has started.
    [[nodiscard]] const std::string& CurrentState() const { return _current; }

    // True when the event moves the graph (or waits to, during a state change).
    bool SendEvent(const std::string& eventName);
    // Sends to every active controller; the warning for an unhandled event names each
    // controller's state. True when one of them moved.
    static bool Broadcast(const std::string& eventName);
    // Raised with the name of every event sent (SendEvent or Broadcast) before any graph takes
    // it, whether one does or not: for code that acts on a view-graph event by name.
    [[nodiscard]] static EventView<const std::string&>& EventSent();
    [[nodiscard]] static Handle<FlowGraphController> Find(const std::string& controllerName);
    [[nodiscard]] static const std::vector<FlowGraphController*>& ActiveControllers();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    static UiEvent<const std::string&>& SentEvent();
    bool TryEvent(const std::string& eventName);
    void Begin();
    void Enter(const FlowGraphState& state, bool first);
    void DrainPending();
    [[nodiscard]] std::string Describe() const;

    std::string _controllerName;
    std::optional<FlowGraph> _graph;
    std::string _current;
    bool _started = false;
    bool _entering = false;
    std::deque<std::string> _pending;
};

}  // namespace engine
