/*
 * Turns the hub's per-frame fingers into a selection of scene objects and raises events about it.
 * Update first drops dead handles, then ends selections on a lift, then handles the fingers that
 * began, so a lift is settled before a new touch selects. The selection is held twice, as the
 * handle list here and as the flag and finger id inside each selectable, and the two must change
 * together. Listeners run in the middle of these steps and may select, deselect or destroy
 * objects, which is why state is updated before an event is raised.
 */
#include "engine/input/GestureLayer.h"

#include "engine/base/log.h"
#include "engine/input/TouchSelectable.h"
#include "engine/physics/Physics.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

#include <algorithm>
#include <exception>

namespace engine {

namespace {

const Logger GestureLog("GestureLayer");

bool OnScene(const Finger& finger) {
    return finger.IsDown() && !finger.StartedOverUi;
}

// Made once for each event's argument types and handed to that event as its error handler. The
// catch-all branch keeps a thrown value of another type from escaping.
template <typename... Args>
void LogListenerError(const std::exception_ptr& error, Args&&... /*args*/) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        GestureLog.Error("A gesture listener threw: {}", e.what());
    } catch (...) {
        GestureLog.Error("A gesture listener threw something that is not an exception");
    }
}

}  // namespace

GestureLayer::GestureLayer(FrameLoop& loop, InputHub& input)
    : _loop(loop),
      _input(input),
      _fingerDown(LogListenerError<const Finger&>),
      _objectSelected(LogListenerError<TouchSelectable&, const Finger&>),
      _objectDeselected(LogListenerError<TouchSelectable&>) {
    _handler = _loop.Add(
        FramePhase::Input, [this] { Update(); }, PhaseOrder);
    _current.Enter(this);
}

GestureLayer::~GestureLayer() {
    // The handler captures this, so it must leave the loop before the layer is gone.
    _loop.Remove(_handler);
    _current.Leave();
    // Selectables can outlive the layer and would otherwise still report themselves selected. No
    // deselection event is raised here.
    for (const Handle<TouchSelectable>& selectable : _selected) {
        if (TouchSelectable* live = selectable.Get()) {
            live->_selected = false;
            live->_fingerId.reset();
        }
    }
}

GestureLayer* GestureLayer::Current() {
    return CurrentInstance<GestureLayer>::Get();
}

std::vector<TouchSelectable*> GestureLayer::Selected() const {
    std::vector<TouchSelectable*> selected;
    selected.reserve(_selected.size());
    for (const Handle<TouchSelectable>& selectable : _selected) {
        if (TouchSelectable* live = selectable.Get()) {
            selected.push_back(live);
        }
    }
    return selected;
}

std::vector<Finger> GestureLayer::Fingers(bool ignoreStartedOverUi) const {
    return _input.DownFingers(ignoreStartedOverUi);
}

void GestureLayer::Select(TouchSelectable& selectable) {
    if (!selectable.IsSelected()) {
        Add(selectable, std::nullopt);
    }
}

void GestureLayer::Add(TouchSelectable& selectable, std::optional<int> fingerId) {
    selectable._selected = true;
    selectable._fingerId = fingerId;
    _selected.emplace_back(&selectable);
}

void GestureLayer::Deselect(TouchSelectable& selectable) {
    const Handle<TouchSelectable> handle(&selectable);
    // Nothing erased means it was not in this layer's selection, so no event is raised. Otherwise
    // the flag and id are cleared first, and a listener already sees the object as deselected.
    if (std::erase(_selected, handle) == 0) {
        return;
    }
    selectable._selected = false;
    selectable._fingerId.reset();
    _objectDeselected.Raise(selectable);
}

void GestureLayer::DeselectAll() {
    // Oldest first; a listener may select again, which then stays.
    const std::vector<Handle<TouchSelectable>> previous = std::exchange(_selected, {});
    for (const Handle<TouchSelectable>& selectable : previous) {
        if (TouchSelectable* live = selectable.Get()) {
            live->_selected = false;
            live->_fingerId.reset();
            _objectDeselected.Raise(*live);
        }
    }
}

void GestureLayer::Update() {
    std::erase_if(_selected, [](const Handle<TouchSelectable>& s) { return !s; });
    const std::vector<Finger>& fingers = _input.Fingers();

    // Also true when there are no fingers at all. A finger that begins in the frame another one
    // lifts counts as down, so the selection survives this step.
    if (std::none_of(fingers.begin(), fingers.end(), OnScene)) {
        for (TouchSelectable* selectable : Selected()) {
            if (selectable->DeselectOnUp()) {
                Deselect(*selectable);
            }
        }
    }

    // A touch on the scene is under way when a finger outside the UI was already down before
    // this frame; fingers beginning now join it.
    bool touchUnderWay = std::any_of(fingers.begin(), fingers.end(), [](const Finger& f) {
        return OnScene(f) && f.Phase != TouchPhase::Began;
    });
    // Copied: listeners run between the fingers and the hub's list must not be read through them.
    const std::vector<Finger> snapshot = fingers;
    for (const Finger& finger : snapshot) {
        if (finger.Phase != TouchPhase::Began) {
            continue;
        }
        // Two fingers beginning in the same frame count as one touch: the first selects and sets
        // touchUnderWay, so the second only raises FingerDown. Selection comes before the event so
        // that FingerDown listeners see its result.
        if (!finger.StartedOverUi && !touchUnderWay) {
            SelectByTouch(finger);
            touchUnderWay = true;
        }
        _fingerDown.Raise(finger);
    }
}

TouchSelectable* GestureLayer::HitSelectable(const Finger& finger) const {
    if (!_raySource) {
        return nullptr;
    }
    const std::optional<Ray> ray = _raySource(finger.Position);
    if (!ray) {
        return nullptr;
    }
    RaycastHit hit;
    // Only this one hit is considered, so a collider without a selectable on it or above it hides
    // any selectable behind it.
    if (!Physics::Raycast(*ray, _selectionDistance, _selectionLayers, hit) ||
        hit.transform == nullptr) {
        return nullptr;
    }
    for (Transform* t = hit.transform; t != nullptr; t = t->Parent()) {
        Handle<TouchSelectable> selectable = t->GetGameObject().GetComponent<TouchSelectable>();
        // A disabled or inactive selectable is passed over and the search goes on with its parent.
        if (selectable && selectable->IsActiveAndEnabled()) {
            return selectable.Get();
        }
    }
    return nullptr;
}

void GestureLayer::SelectByTouch(const Finger& finger) {
    TouchSelectable* hit = HitSelectable(finger);
    if (hit == nullptr) {
        DeselectAll();
        return;
    }
    // Returning here also leaves any other selected objects as they are.
    if (hit->IsSelected()) {
        return;
    }
    // The raw pointer may dangle once deselection listeners have run, so a handle is taken
    // beforehand and checked before hit is used again.
    const Handle<TouchSelectable> chosen(hit);
    DeselectAll();
    if (!chosen || !chosen->IsActiveAndEnabled()) {
        return;  // a deselection listener took it away
    }
    Add(*hit, finger.Id);
    _objectSelected.Raise(*hit, finger);
}

}  // namespace engine
