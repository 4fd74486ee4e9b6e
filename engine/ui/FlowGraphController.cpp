/*
 * Runs flow graphs by showing and hiding views as events arrive. SendEvent and Broadcast both
 * announce the event first and then go through TryEvent, which looks up the target and calls
 * Enter. Events that arrive during an entry wait in _pending, and Enter drains them once the views
 * are done. Enabled controllers are kept in one shared list, which Broadcast and Find read.
 */
#include "engine/ui/FlowGraphController.h"

#include "engine/base/log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/View.h"

#include <algorithm>

namespace engine {

namespace {
const Logger GraphLog("FlowGraph");

std::vector<FlowGraphController*>& LiveFlowGraphControllers() {
    static std::vector<FlowGraphController*> controllers;
    return controllers;
}
}  // namespace

Handle<FlowGraphController> FlowGraphController::Create(const std::string& controllerName,
                                                        Transform* parent) {
    const std::string objectName = "GraphController - " + controllerName;
    Handle<GameObject> object = parent != nullptr ? GameObject::Create(objectName, *parent)
                                                  : GameObject::Create(objectName);
    if (!object) {
        return {};
    }
    // Deactivated before the component is added, so that OnEnable waits until the caller has
    // supplied a graph and activates the object.
    object->SetActive(false);
    Handle<FlowGraphController> controller = object->AddComponent<FlowGraphController>();
    controller->SetControllerName(controllerName);
    return controller;
}

const std::vector<FlowGraphController*>& FlowGraphController::ActiveControllers() {
    return LiveFlowGraphControllers();
}

// The first match wins when names repeat. Enabled controllers are tried first; the world search is
// there for the others, such as one just made by Create, which is not in the live list yet.
Handle<FlowGraphController> FlowGraphController::Find(const std::string& controllerName) {
    for (FlowGraphController* controller : LiveFlowGraphControllers()) {
        if (controller->_controllerName == controllerName) {
            return Handle<FlowGraphController>(controller);
        }
    }
    if (World* world = World::Current()) {
        for (const auto& controller : world->FindObjectsOfType<FlowGraphController>(true)) {
            if (controller && controller->_controllerName == controllerName) {
                return controller;
            }
        }
    }
    return {};
}

// Listed before Begin, so a Broadcast sent while the start state is being entered reaches this
// controller too. Enabling it again after a disable keeps the current state and does not enter it
// anew.
void FlowGraphController::OnEnable() {
    LiveFlowGraphControllers().push_back(this);
    if (_graph && !_started) {
        Begin();
    }
}

void FlowGraphController::OnDisable() {
    std::erase(LiveFlowGraphControllers(), this);
}

// Waiting events belonged to the old graph and are dropped. The cleared _current makes the start
// report "" as the state left. A disabled controller begins later, in OnEnable.
void FlowGraphController::SetGraph(FlowGraph graph) {
    _graph = std::move(graph);
    _started = false;
    _current.clear();
    _pending.clear();
    if (IsActiveAndEnabled()) {
        Begin();
    }
}

std::string FlowGraphController::Describe() const {
    const std::string graphName =
        _graph && !_graph->Name().empty() ? _graph->Name() : _controllerName;
    return "state '" + _current + "' of graph '" + graphName + "'";
}

void FlowGraphController::Begin() {
    const FlowGraphState* start = _graph->FindState(_graph->StartState());
    if (start == nullptr) {
        return;  // a parsed graph always has its start state
    }
    // Set before Enter, since TryEvent rejects events while this is false, and those sent by the
    // start state's views have to be queued.
    _started = true;
    Enter(*start, true);
}

void FlowGraphController::Enter(const FlowGraphState& state, bool first) {
    _entering = true;
    const std::string previous = _current;
    _current = state.name;
    auto shownHere = [&](const std::string& view) {
        return std::find(state.show.begin(), state.show.end(), view) != state.show.end();
    };
    auto hideView = [&](const std::string& name, bool instant) {
        if (Handle<View> view = View::Find(name)) {
            view->Hide(instant);
        } else {
            GraphLog.Warning("View '{}' to hide in state '{}' was not found", name, state.name);
        }
    };
    for (const std::string& name : state.hide) {
        hideView(name, state.instant);
    }
    // Covers the managed views the state doesn't name itself. With A, B and C managed, A shown and
    // B in the hide list, only C is hidden here. A view that isn't found is passed over without a
    // warning, unlike one the state lists.
    if (first || state.hideOthers) {
        for (const std::string& name : _graph->ManagedViews()) {
            const bool listed =
                std::find(state.hide.begin(), state.hide.end(), name) != state.hide.end();
            if (!shownHere(name) && !listed) {
                if (Handle<View> view = View::Find(name)) {
                    view->Hide(first || state.instant);
                }
            }
        }
    }
    for (const std::string& name : state.show) {
        if (Handle<View> view = View::Find(name)) {
            view->Show(state.instant);
        } else {
            GraphLog.Warning("View '{}' to show in state '{}' was not found", name, state.name);
        }
    }
    // Must be cleared before DrainPending, whose loop does not run while a state is being entered.
    _entering = false;
    onStateChanged.Raise(previous, _current);
    DrainPending();
}

void FlowGraphController::DrainPending() {
    while (!_pending.empty() && !_entering) {
        const std::string next = _pending.front();
        // Copied and removed before TryEvent, because that can enter a state and drain the queue
        // again from inside. With X and Y waiting, X is taken here, Y by the nested call against
        // the state X led to, and this loop then finds the queue empty.
        _pending.pop_front();
        if (!TryEvent(next)) {
            GraphLog.Warning("Event '{}' ignored: no transition from {}", next, Describe());
        }
    }
}

// Logs nothing, so that each caller can word its own warning. True may also mean only queued; if
// no transition fits later, DrainPending logs it.
bool FlowGraphController::TryEvent(const std::string& eventName) {
    if (!_graph || !_started) {
        return false;
    }
    if (_entering) {
        _pending.push_back(eventName);
        return true;
    }
    const auto target = _graph->Target(_current, eventName);
    if (!target) {
        return false;
    }
    // Parse has checked that each target names a state, so the lookup can't give null. A target
    // equal to the current state is entered again.
    Enter(*_graph->FindState(*target), false);
    return true;
}

UiEvent<const std::string&>& FlowGraphController::SentEvent() {
    static UiEvent<const std::string&> sent;
    return sent;
}

EventView<const std::string&>& FlowGraphController::EventSent() {
    return SentEvent();
}

// Listeners hear of the event even when this controller has no running graph.
bool FlowGraphController::SendEvent(const std::string& eventName) {
    SentEvent().Raise(eventName);
    if (!_graph || !_started) {
        GraphLog.Warning("Event '{}' ignored: controller '{}' has no running graph", eventName,
                         _controllerName);
        return false;
    }
    if (TryEvent(eventName)) {
        return true;
    }
    GraphLog.Warning("Event '{}' ignored: no transition from {}", eventName, Describe());
    return false;
}

bool FlowGraphController::Broadcast(const std::string& eventName) {
    SentEvent().Raise(eventName);
    const std::vector<FlowGraphController*> controllers =
        LiveFlowGraphControllers();  // handlers may change it
    bool handled = false;
    std::string states;
    for (FlowGraphController* controller : controllers) {
        // The copied list may hold controllers that have since gone, so the pointer is only
        // compared, not dereferenced, until it is found in the live list. Controllers enabled
        // during the loop are not in the copy and don't get this event.
        if (std::find(LiveFlowGraphControllers().begin(), LiveFlowGraphControllers().end(),
                      controller) == LiveFlowGraphControllers().end()) {
            continue;  // disabled by an earlier controller's views
        }
        if (controller->TryEvent(eventName)) {
            handled = true;
        } else if (controller->_started) {
            // Controllers without a started graph have no state to report, so they are left out of
            // the warning; if that leaves none, it says "any running graph".
            states += (states.empty() ? "" : ", ") + controller->Describe();
        }
    }
    if (!handled) {
        GraphLog.Warning("Event '{}' ignored: no transition from {}", eventName,
                         states.empty() ? std::string("any running graph") : states);
    }
    return handled;
}

}  // namespace engine
