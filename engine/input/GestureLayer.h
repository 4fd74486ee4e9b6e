#pragma once
// The gesture layer on top of the input hub: touch-down notifications, selection of scene objects
// by touch, and the fingers a gesture on the selection uses. It is what the creation tools turn
// into moves, turns and scales of the selected sticker (see Gestures.h for the finger math).
//
// Once per frame, in the Input phase after the hub (InputHub::PhaseOrder) and before the UI event
// system (EventSystem::PhaseOrder), it reads the hub's snapshot:
//   1. Lifts: when no finger that began outside the UI is down any more, selections whose
//      selectable has DeselectOnUp end (Deselected is raised for each).
//   2. Each finger that began this frame, in the order they began:
//      - the first touch on the scene (no other finger outside the UI was already down) selects:
//        a ray from the ray source through the finger hits the nearest collider on
//        SelectionLayers within SelectionDistance; the nearest TouchSelectable on the hit object
//        or above it becomes the one selected (the others are deselected; one already selected
//        stays, without a new notification); a ray that hits no selectable deselects everything.
//        A finger that joins a touch (a second finger for a pinch) changes no selection, and a
//        finger that began over the UI never selects or deselects;
//      - then FingerDown is raised for it, over the UI or not (its StartedOverUi says which).
// Running before the event system means that UI handlers of the same touch (the drag proxy's
// pointer down) already see the selection it made; the touch's StartedOverUi follows the event
// system's rule for elements that share touches with the scene (GestureTransparent).
//
// Selection rays need a ray source (the composition gives the main camera's rays,
// engine/render/GestureCamera.h); without one no touch selects, and every first touch on the
// scene deselects.
//
// Listeners subscribe to the three events and keep the Connection; they are called synchronously,
// in subscription order, and one that throws is logged without stopping the others (the event
// rules of engine/base/Event.h). One per frame loop; `Current()` is the layer created last and
// still alive. Main thread.

#include "engine/base/CurrentInstance.h"
#include "engine/base/Event.h"
#include "engine/base/FrameLoop.h"
#include "engine/base/math.h"
#include "engine/input/Finger.h"
#include "engine/input/InputHub.h"
#include "engine/scene/Handle.h"

#include <functional>
#include <optional>
#include <vector>

namespace engine {

class TouchSelectable;

class GestureLayer {
public:
    // Within the Input phase: after the hub, before the UI event system.
    static constexpr int PhaseOrder = 75;

    // The ray into the scene through a screen point (pixels, origin bottom-left); empty when there
    // is no camera to cast from.
    using RaySource = std::function<std::optional<Ray>(Vector2 screenPoint)>;

    // The hub must outlive the layer.
    GestureLayer(FrameLoop& loop, InputHub& input);
    ~GestureLayer();
    GestureLayer(const GestureLayer&) = delete;
    GestureLayer& operator=(const GestureLayer&) = delete;

    [[nodiscard]] static GestureLayer* Current();

    void SetRaySource(RaySource source) { _raySource = std::move(source); }
    // Layers (a bit set) and metres that selection rays use; every layer and no limit at first.
    [[nodiscard]] int SelectionLayers() const { return _selectionLayers; }
    void SetSelectionLayers(int layerMask) { _selectionLayers = layerMask; }
    [[nodiscard]] float SelectionDistance() const { return _selectionDistance; }
    void SetSelectionDistance(float metres) { _selectionDistance = metres; }

    // Every finger that touched down, with the frame's snapshot of it.
    [[nodiscard]] EventView<const Finger&>& FingerDown() { return _fingerDown; }
    // A selectable that a touch selected, and the finger that selected it.
    [[nodiscard]] EventView<TouchSelectable&, const Finger&>& ObjectSelected() {
        return _objectSelected;
    }
    // A selectable whose selection ended (a lift, another selection, empty space, code).
    [[nodiscard]] EventView<TouchSelectable&>& ObjectDeselected() { return _objectDeselected; }

    // The selected selectables that still exist, oldest selection first.
    [[nodiscard]] std::vector<TouchSelectable*> Selected() const;
    // The fingers a gesture on the selection uses this frame: every finger that is down, without
    // those that began over the UI when `ignoreStartedOverUi`. (One touch selects at a time, so
    // every finger on the scene belongs to the selection's gesture.)
    [[nodiscard]] std::vector<Finger> Fingers(bool ignoreStartedOverUi = true) const;

    // Selects from code (no finger; no Selected notification is raised for it: the caller knows).
    // Already selected: nothing changes.
    void Select(TouchSelectable& selectable);
    void Deselect(TouchSelectable& selectable);
    void DeselectAll();

    // Reads the hub's snapshot (the Input phase calls it).
    void Update();

private:
    void SelectByTouch(const Finger& finger);
    void Add(TouchSelectable& selectable, std::optional<int> fingerId);
    [[nodiscard]] TouchSelectable* HitSelectable(const Finger& finger) const;

    FrameLoop& _loop;
    InputHub& _input;
    FrameLoop::HandlerId _handler;
    RaySource _raySource;
    int _selectionLayers = ~0;
    float _selectionDistance = Mathf::Infinity;
    std::vector<Handle<TouchSelectable>> _selected;
    Event<const Finger&> _fingerDown;
    Event<TouchSelectable&, const Finger&> _objectSelected;
    Event<TouchSelectable&> _objectDeselected;
    CurrentInstance<GestureLayer> _current;
};

}  // namespace engine
