#pragma once
// Turns pointers into UI events. Once per frame, in the frame loop's Input phase (or when a test
// calls Process), it reads the input hub's snapshot of this frame (every finger, and the hovering
// mouse), finds the element under each pointer and sends the events, as UI event systems of
// common engines do:
//   - enter / exit to each object the pointer comes into or leaves (the hit object and its
//     ancestors that implement the handler), so a parent stays entered while the pointer moves
//     between its children;
//   - down to the first object from the hit upwards with a down handler; the object that took the
//     press (or else the first click handler) gets up on release, and click when the release
//     happens over the same click handler and no drag took the press away;
//   - begin drag / drag / end drag to the first drag handler above the pressed object, once the
//     pointer moved `pixelDragThreshold` pixels from the press; a drag taken by an object other
//     than the pressed one cancels the press (up, no click);
//   - drop, on release after a drag, to the first drop handler above the object under the pointer.
// Touches get enter on press and exit after release; the mouse hovers. A canceled touch is
// released without a click.
//
// It reads the hub like every other reader and consumes nothing, so gestures and AR taps see the
// same fingers in the same frame. It installs itself as the hub's UI probe, which gives the
// fingers their StartedOverUi: a touch-down point is over the UI when the front-most element
// there is one that takes hits and does not carry GestureTransparent (an element that shares its
// touches with the scene, such as the creation tools' drag proxy); an element behind the front-most
// one never decides it.
//
// Typed text: the hub's text events of the frame go to the focused input field, in order, after
// the pointers (a tap that focuses a field in this frame receives this frame's text).
//
// Hit testing: graphics that are raycast targets, on active objects of enabled canvases, whose
// rectangle contains the point, inside every RectMask above them, under opacity groups that all
// block raycasts. Front-most first: screen-space canvases before camera-space and world-space
// ones, then higher sorting order, then (camera-space and world-space ones) the nearer canvas,
// then the canvas created later, then later in hierarchy order: the order they are drawn in,
// reversed.
// An element under a group with blocksRaycasts false is invisible to the pointer, so the pointer
// reaches what lies below it (an element being dragged lets the drop target underneath see it).
//
// One per frame loop; `Current()` is the one created last and still alive. Handlers run on the
// main thread; an exception escaping one is logged and the dispatch goes on.

#include "engine/base/CurrentInstance.h"
#include "engine/base/FrameLoop.h"
#include "engine/input/InputHub.h"
#include "engine/scene/Handle.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Fwd.h"

#include <map>
#include <string_view>
#include <vector>

namespace engine {

class EventSystem {
public:
    // Runs at this order within the Input phase, after the main-thread queue.
    static constexpr int PhaseOrder = 100;
    static constexpr float DefaultDragThreshold = 10.0f;

    // The hub must outlive the event system.
    EventSystem(FrameLoop& loop, InputHub& input);
    ~EventSystem();
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    [[nodiscard]] static EventSystem* Current();

    // Reads the hub's snapshot and dispatches its events (the Input phase calls it).
    void Process();

    // Everything under a screen point that takes hits, front-most first.
    [[nodiscard]] std::vector<RaycastResult> RaycastAll(Vector2 screenPosition) const;
    // Whether the pointer was over a UI element when the events were last processed.
    [[nodiscard]] bool IsPointerOverGameObject(int pointerId = MousePointerId) const;
    // The tracked state of a pointer; null when it is not tracked (an ended touch).
    [[nodiscard]] const PointerEventData* PointerData(int pointerId) const;

    // The one selected object (a focused input field, ...); null when none.
    [[nodiscard]] GameObject* CurrentSelectedGameObject() const { return _selected.Get(); }
    // Deselects the previous object (its deselect handlers run) and selects this one.
    void SetSelectedGameObject(GameObject* object);

    [[nodiscard]] float PixelDragThreshold() const { return _dragThreshold; }
    void SetPixelDragThreshold(float pixels) { _dragThreshold = pixels; }

    // Whether a touch beginning at `screenPosition` is over the UI (the probe's answer, above).
    [[nodiscard]] bool IsOverUi(Vector2 screenPosition) const;

    // Keyboard input for the focused input field; ignored when none is focused.
    void SendText(std::string_view text);
    void SendBackspace();
    void SendSubmit();

private:
    struct PointerSample;
    void ProcessPointer(const PointerSample& sample);
    void ProcessPress(PointerEventData& data, GameObject* current);
    void ProcessRelease(PointerEventData& data, GameObject* current);
    void ProcessDrag(PointerEventData& data);
    void HandleEnterExit(PointerEventData& data, GameObject* newEnter);
    void DeselectIfSelectionChanged(GameObject* current);
    [[nodiscard]] InputField* FocusedInputField() const;

    FrameLoop& _loop;
    InputHub& _input;
    FrameLoop::HandlerId _handler;
    std::map<int, PointerEventData> _pointers;
    Handle<GameObject> _selected;
    bool _selecting = false;
    float _dragThreshold = DefaultDragThreshold;
    CurrentInstance<EventSystem> _current;
};

}  // namespace engine
