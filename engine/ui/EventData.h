#pragma once
// What the event system tells the handlers of pointer events, and the handler interfaces a
// component implements to receive them. A handler gets an event when it sits on the object the
// event is for (see EventSystem for which object that is); only enabled components on active
// objects are called.

#include "engine/base/math.h"
#include "engine/input/Finger.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Handle.h"
#include "engine/ui/Fwd.h"

#include <vector>

namespace engine {

// The mouse's pointer id; touches keep their finger ids.
inline constexpr int MousePointerId = MouseFingerId;

// One element under a screen point.
struct RaycastResult {
    Handle<GameObject> gameObject;
    Handle<Graphic> graphic;
    Vector2 screenPosition;
    int sortingOrder = 0;
    int depth = 0;  // hierarchy order within its canvas; higher lies on top
    [[nodiscard]] bool IsValid() const { return static_cast<bool>(gameObject); }
};

// The state of one pointer (the mouse or one touch) as the event system tracks it. Positions are
// screen pixels, origin bottom-left. Valid during a handler call; handlers may keep copies.
class PointerEventData {
public:
    int pointerId = MousePointerId;
    bool isTouch = false;
    Vector2 position;
    Vector2 delta;          // movement since the previous frame
    Vector2 pressPosition;  // where the current press began
    // What lies under the pointer now, and what lay under it when the press began.
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    Handle<GameObject> pointerEnter;     // the deepest object the pointer is over
    Handle<GameObject> pointerPress;     // the object that took the press (down or click handler)
    Handle<GameObject> rawPointerPress;  // the object hit when the press began
    Handle<GameObject> pointerDrag;      // the object that takes the drag
    std::vector<Handle<GameObject>> hovered;  // every object the pointer is inside, deepest first
    bool pressed = false;
    bool dragging = false;
    bool eligibleForClick = false;
    bool useDragThreshold = true;
    int clickCount = 0;
};

class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& data) = 0;
};
class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& data) = 0;
};
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& data) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& data) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& data) = 0;
};
// Called on the drag handler when a press begins that may become a drag (scrollers stop their
// inertia here, or turn the drag threshold off).
class IInitializePotentialDragHandler {
public:
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData& data) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& data) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& data) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& data) = 0;
};
class IDropHandler {
public:
    virtual ~IDropHandler() = default;
    virtual void OnDrop(PointerEventData& data) = 0;
};
// Selection: the event system's one selected object (the focused input field, ...).
class ISelectHandler {
public:
    virtual ~ISelectHandler() = default;
    virtual void OnSelect() = 0;
};
class IDeselectHandler {
public:
    virtual ~IDeselectHandler() = default;
    virtual void OnDeselect() = 0;
};

}  // namespace engine
