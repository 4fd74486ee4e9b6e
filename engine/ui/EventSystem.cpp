/*
 * Turns each frame's fingers, mouse position and typed text into handler calls on UI objects.
 * Process runs in the frame loop's input phase and makes one sample per pointer; ProcessPointer
 * then raycasts and handles press, release, hover and drag in that order. The PointerEventData
 * kept per pointer id carries the press, the drag target and the hovered objects from frame to
 * frame, as handles that turn empty when an object goes. Text is sent after the pointers, to the
 * focused input field of the selected object.
 */
#include "engine/ui/EventSystem.h"

#include "engine/base/log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/GestureTransparent.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <exception>

namespace engine {

namespace {

const Logger EventLog("EventSystem");

// Handlers of type H on `object`, taken before any is called (a handler may change the object).
template <typename H>
std::vector<std::pair<Handle<Component>, H*>> HandlersOn(GameObject* object) {
    std::vector<std::pair<Handle<Component>, H*>> handlers;
    if (object == nullptr || !object->ActiveInHierarchy()) {
        return handlers;
    }
    for (const auto& component : object->Components()) {
        if (!component->IsActiveAndEnabled()) {
            continue;
        }
        if (auto* handler = dynamic_cast<H*>(component.get())) {
            handlers.emplace_back(Handle<Component>(component.get()), handler);
        }
    }
    return handlers;
}

// Calls `call` on every handler of type H on `object`; false when it has none.
template <typename H, typename F>
bool Execute(GameObject* object, F&& call) {
    const auto handlers = HandlersOn<H>(object);
    for (const auto& [component, handler] : handlers) {
        // An earlier handler in this loop may have destroyed or disabled this component. The
        // handle is checked first because the raw handler pointer cannot tell.
        if (!component || !component->IsActiveAndEnabled()) {
            continue;
        }
        // An exception stops here, so the other handlers still run and the caller can finish
        // updating its pointer state.
        try {
            call(*handler);
        } catch (const std::exception& error) {
            EventLog.Error("A handler on '{}' threw: {}", component->Name(), error.what());
        } catch (...) {
            EventLog.Error("A handler on '{}' threw a non-standard exception", component->Name());
        }
    }
    // Reports whether handlers were found at the start, even if some were then skipped or threw.
    return !handlers.empty();
}

// The first object from `object` upwards with a handler of type H.
template <typename H>
GameObject* GetEventHandler(GameObject* object) {
    for (Transform* t = object != nullptr ? &object->GetTransform() : nullptr; t != nullptr;
         t = t->Parent()) {
        // HandlersOn counts enabled components on active objects only, so an object whose handler
        // is disabled is passed over and an ancestor can take the event.
        if (!HandlersOn<H>(&t->GetGameObject()).empty()) {
            return &t->GetGameObject();
        }
    }
    return nullptr;
}

// Sends to the first object from `object` upwards that handles H; returns that object.
template <typename H, typename F>
GameObject* ExecuteHierarchy(GameObject* object, F&& call) {
    GameObject* target = GetEventHandler<H>(object);
    if (target != nullptr) {
        Execute<H>(target, std::forward<F>(call));
    }
    return target;
}

// Finds the deepest object that contains both, since the chain of `a` is tried from the bottom up.
// An object counts as its own ancestor: if `b` is a parent of `a`, the answer is `b`. Null when
// either is null or they share no ancestor.
GameObject* FindCommonRoot(GameObject* a, GameObject* b) {
    if (a == nullptr || b == nullptr) {
        return nullptr;
    }
    for (Transform* t = &a->GetTransform(); t != nullptr; t = t->Parent()) {
        for (Transform* u = &b->GetTransform(); u != nullptr; u = u->Parent()) {
            if (t == u) {
                return &t->GetGameObject();
            }
        }
    }
    return nullptr;
}

// A hit together with the canvas-level keys that RaycastAll sorts by; only `result` is handed to
// callers.
struct Candidate {
    RaycastResult result;
    bool overlay = true;
    int64_t canvasId = 0;
    float distance = 0.0f;  // the canvas's from its camera, as the renderer sorts them
};

// Walks the subtree depth first, parents before children, so `depth` grows in hierarchy order.
// `masks` is a stack shared by the whole walk, while `order` is passed by value, so an overriding
// nested canvas changes it for its own subtree and not for its siblings.
void CollectHits(GameObject& object, Vector2 point, int order, bool overlay, int64_t canvasId,
                 std::vector<const RectMask*>& masks, int& depth, std::vector<Candidate>& out,
                 bool isRoot) {
    if (!object.ActiveInHierarchy()) {
        return;
    }
    if (!isRoot) {
        if (auto nested = object.GetComponent<Canvas>()) {
            if (!nested->Enabled()) {
                return;  // a disabled canvas shows nothing of its subtree
            }
            if (nested->OverrideSorting()) {
                order = nested->SortingOrder();
            }
        }
    }
    size_t pushed = 0;
    // The object's masks are gathered before its graphics are tested, so they clip those graphics
    // whatever the order of the components.
    for (const auto& component : object.Components()) {
        if (auto* mask = dynamic_cast<const RectMask*>(component.get());
            mask != nullptr && mask->Enabled()) {
            masks.push_back(mask);
            ++pushed;
        }
    }
    for (const auto& component : object.Components()) {
        auto* graphic = dynamic_cast<Graphic*>(component.get());
        if (graphic == nullptr || !graphic->IsActiveAndEnabled()) {
            continue;
        }
        // Counted before the raycast-target check, so graphics that take no hits still use up a
        // number and the depths follow the hierarchy.
        const int myDepth = depth++;
        if (!graphic->RaycastTarget()) {
            continue;
        }
        const bool insideMasks = std::all_of(masks.begin(), masks.end(),
                                             [&](const RectMask* m) { return m->Passes(point); });
        // A refusal drops this graphic but not its children: a group further down that ignores its
        // parents can allow hits again.
        if (!insideMasks || !CanvasGroup::AllowsRaycasts(object) || !graphic->IsHitBy(point)) {
            continue;
        }
        Candidate candidate;
        candidate.result.gameObject = Handle<GameObject>(&object);
        candidate.result.graphic = Handle<Graphic>(graphic);
        candidate.result.screenPosition = point;
        candidate.result.sortingOrder = order;
        candidate.result.depth = myDepth;
        candidate.overlay = overlay;
        candidate.canvasId = canvasId;
        out.push_back(std::move(candidate));
    }
    const Transform& t = object.GetTransform();
    for (int i = 0; i < t.ChildCount(); ++i) {
        CollectHits(t.GetChild(i)->GetGameObject(), point, order, overlay, canvasId, masks, depth,
                    out, false);
    }
    // Takes off the masks this object added, so they do not clip its siblings.
    masks.resize(masks.size() - pushed);
}

}  // namespace

// One pointer as the dispatch sees it in a frame.
struct EventSystem::PointerSample {
    int pointerId = 0;
    Vector2 position;
    bool pressedThisFrame = false;
    bool releasedThisFrame = false;
    bool canceled = false;
    bool isTouch = false;
    bool ended = false;  // a touch that ended: forgotten after this frame
};

EventSystem::EventSystem(FrameLoop& loop, InputHub& input) : _loop(loop), _input(input) {
    // The callback captures `this`, as does the probe below, so the destructor has to withdraw
    // both.
    _handler = _loop.Add(
        FramePhase::Input, [this] { Process(); }, PhaseOrder);
    _input.SetUiProbe(this, [this](Vector2 point) { return IsOverUi(point); });
    _current.Enter(this);
}

EventSystem::~EventSystem() {
    _loop.Remove(_handler);
    _input.ClearUiProbe(this);
    _current.Leave();
}

EventSystem* EventSystem::Current() {
    return CurrentInstance<EventSystem>::Get();
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 screenPosition) const {
    std::vector<Candidate> candidates;
    const std::vector<Canvas*> canvases = Canvas::ActiveCanvases();  // copy: stable while walking
    for (Canvas* canvas : canvases) {
        // Nested canvases are reached through their root's walk; starting from them as well would
        // report their graphics twice.
        if (!canvas->IsRootCanvas() || !canvas->GetGameObject().ActiveInHierarchy()) {
            continue;
        }
        // A camera-space canvas follows its camera: bring its placement up to date.
        (void)canvas->GetRectTransform().GetRect();
        std::vector<const RectMask*> masks;
        // Starts again for each canvas, so depths compare only within one canvas; the sort
        // therefore looks at the canvas id first.
        int depth = 0;
        const size_t first = candidates.size();
        CollectHits(canvas->GetGameObject(), screenPosition, canvas->SortingOrder(),
                    canvas->IsOverlay(), canvas->GetInstanceID(), masks, depth, candidates, true);
        // `first` marks where this canvas's hits begin. They all share one distance, asked of the
        // camera only when something was hit; overlay hits keep 0.
        if (!canvas->IsOverlay() && candidates.size() > first) {
            const auto& camera = canvas->WorldCamera();
            const float distance =
                camera ? camera->SortDistance(canvas->GetTransform().Position()) : 0.0f;
            for (size_t i = first; i < candidates.size(); ++i) {
                candidates[i].distance = distance;
            }
        }
    }
    // Front to back: an overlay hit of order 0 precedes a camera-space hit of order 10, and of two
    // camera-space canvases with equal order, at distances 3 and 5, the one at 3 comes first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) {
                         if (a.overlay != b.overlay) {
                             return a.overlay;
                         }
                         if (a.result.sortingOrder != b.result.sortingOrder) {
                             return a.result.sortingOrder > b.result.sortingOrder;
                         }
                         if (a.distance != b.distance) {
                             return a.distance < b.distance;  // the nearer is drawn over
                         }
                         if (a.canvasId != b.canvasId) {
                             return a.canvasId > b.canvasId;
                         }
                         return a.result.depth > b.result.depth;
                     });
    std::vector<RaycastResult> results;
    results.reserve(candidates.size());
    for (auto& candidate : candidates) {
        results.push_back(std::move(candidate.result));
    }
    return results;
}

bool EventSystem::IsOverUi(Vector2 screenPosition) const {
    const std::vector<RaycastResult> hits = RaycastAll(screenPosition);
    if (hits.empty()) {
        return false;
    }
    // Only the frontmost hit decides. If it is gesture-transparent the answer is false, even with
    // ordinary elements behind it.
    const GameObject* front = hits.front().gameObject.Get();
    return front == nullptr || !front->GetComponent<GestureTransparent>();
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    const auto it = _pointers.find(pointerId);
    // Answers from the raycast of the pointer's last processed frame, without a new one. False for
    // an unknown pointer, or when the object hit has since gone.
    return it != _pointers.end() && it->second.pointerCurrentRaycast.IsValid();
}

const PointerEventData* EventSystem::PointerData(int pointerId) const {
    const auto it = _pointers.find(pointerId);
    // Points into the live table, so it must not be kept: a touch's entry is erased in the frame
    // the touch ends.
    return it != _pointers.end() ? &it->second : nullptr;
}

void EventSystem::Process() {
    bool mouseIsFinger = false;
    for (const Finger& finger : _input.Fingers()) {
        PointerSample sample;
        sample.pointerId = finger.Id;
        sample.position = finger.Position;
        sample.pressedThisFrame = finger.Phase == TouchPhase::Began;
        sample.releasedThisFrame = !finger.IsDown();
        sample.canceled = finger.Phase == TouchPhase::Canceled;
        sample.isTouch = !finger.IsMouse;
        // Only touches end. The mouse keeps its entry after a release, because it goes on
        // hovering.
        sample.ended = sample.isTouch && !finger.IsDown();
        mouseIsFinger = mouseIsFinger || finger.IsMouse;
        ProcessPointer(sample);
    }
    // With no mouse finger in the list, the mouse still gets a sample with no press or release,
    // which drives hover. The flag prevents a second sample for the same pointer in one frame.
    if (const auto mouse = _input.MousePosition(); mouse && !mouseIsFinger) {
        PointerSample hover;
        hover.pointerId = MouseFingerId;
        hover.position = *mouse;
        ProcessPointer(hover);
    }
    // Runs after the pointers, so a press that changes the selection in this frame also decides
    // which field gets the text.
    for (const TextEvent& typed : _input.TextEvents()) {
        switch (typed.Action) {
            case TextAction::Insert:
                SendText(typed.Text);
                break;
            case TextAction::Backspace:
                SendBackspace();
                break;
            case TextAction::Submit:
                SendSubmit();
                break;
        }
    }
}

void EventSystem::ProcessPointer(const PointerSample& sample) {
    auto [it, isNew] = _pointers.try_emplace(sample.pointerId);
    PointerEventData& data = it->second;
    if (isNew) {
        data.pointerId = sample.pointerId;
        data.isTouch = sample.isTouch;
        // A new pointer starts at its own position, so its first delta is zero and not a jump from
        // the origin.
        data.position = sample.position;
    }
    data.delta = sample.position - data.position;
    data.position = sample.position;

    const auto hits = RaycastAll(sample.position);
    data.pointerCurrentRaycast = hits.empty() ? RaycastResult{} : hits.front();
    GameObject* current = data.pointerCurrentRaycast.gameObject.Get();

    if (sample.pressedThisFrame) {
        ProcessPress(data, current);
    }
    if (sample.releasedThisFrame) {
        // A cancelled pointer still goes through the release, so up and end-drag handlers can undo
        // their state; only the click is withheld.
        if (sample.canceled) {
            data.eligibleForClick = false;
        }
        ProcessRelease(data, current);
    }
    if (sample.ended) {
        // Sends the outstanding exit events while the entry still exists. `data` refers into the
        // table, so nothing may use it after the erase.
        HandleEnterExit(data, nullptr);
        _pointers.erase(sample.pointerId);
        return;
    }
    HandleEnterExit(data, current);
    if (!sample.releasedThisFrame) {
        ProcessDrag(data);
    }
}

void EventSystem::ProcessPress(PointerEventData& data, GameObject* current) {
    data.pressed = true;
    data.eligibleForClick = true;
    // With no movement, ProcessDrag returns early, so a drag cannot begin in the frame of the
    // press.
    data.delta = Vector2::Zero();
    data.dragging = false;
    // Set anew for each press, before the potential-drag handlers below, which may switch it off
    // for this press.
    data.useDragThreshold = true;
    data.pressPosition = data.position;
    data.pointerPressRaycast = data.pointerCurrentRaycast;

    // Comes before the down handlers, so that a selection made by one of them is not cleared
    // again.
    DeselectIfSelectionChanged(current);
    if (data.pointerEnter.Get() != current) {
        HandleEnterExit(data, current);  // a touch enters as it presses
    }
    GameObject* pressed = ExecuteHierarchy<IPointerDownHandler>(
        current, [&](IPointerDownHandler& h) { h.OnPointerDown(data); });
    // Without a down handler the click handler takes the press, so the release has an object to
    // compare with.
    if (pressed == nullptr) {
        pressed = GetEventHandler<IPointerClickHandler>(current);
    }
    data.pointerPress = Handle<GameObject>(pressed);
    data.rawPointerPress = Handle<GameObject>(current);
    data.clickCount = 1;
    // Looked up separately from the press, so the two may differ: a button can hold the press
    // while a list around it is the drag target.
    data.pointerDrag = Handle<GameObject>(GetEventHandler<IDragHandler>(current));
    if (GameObject* drag = data.pointerDrag.Get()) {
        Execute<IInitializePotentialDragHandler>(
            drag, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(data); });
    }
}

// Ends a press in a fixed order: up, click, drop, end drag. The up handlers run even when the
// pointer was released elsewhere.
void EventSystem::ProcessRelease(PointerEventData& data, GameObject* current) {
    GameObject* pressed = data.pointerPress.Get();
    Execute<IPointerUpHandler>(pressed, [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
    GameObject* clickHandler = GetEventHandler<IPointerClickHandler>(current);
    // A click needs the object that took the press to be the nearest click handler under the
    // release. Pressing on a button's label and releasing on its icon still counts, since both
    // lead up to the same button.
    if (pressed != nullptr && pressed == clickHandler && data.eligibleForClick) {
        Execute<IPointerClickHandler>(pressed,
                                      [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
    }
    // Kept in a local because the drop handlers below receive `data` and may alter it.
    const bool wasDragging = data.dragging && data.pointerDrag;
    if (wasDragging) {
        ExecuteHierarchy<IDropHandler>(current, [&](IDropHandler& h) { h.OnDrop(data); });
    }
    data.eligibleForClick = false;
    data.pressed = false;
    data.pointerPress = {};
    data.rawPointerPress = {};
    // End-drag handlers see the press already cleared, but still find `dragging` and `pointerDrag`
    // set; those are reset afterwards.
    if (wasDragging) {
        Execute<IEndDragHandler>(data.pointerDrag.Get(),
                                 [&](IEndDragHandler& h) { h.OnEndDrag(data); });
    }
    data.dragging = false;
    data.pointerDrag = {};
}

void EventSystem::ProcessDrag(PointerEventData& data) {
    GameObject* drag = data.pointerDrag.Get();
    // A pointer held still sends no drag events, even in the middle of a drag.
    if (!data.pressed || drag == nullptr || data.delta.SqrMagnitude() == 0.0f) {
        return;
    }
    if (!data.dragging) {
        const float threshold = data.useDragThreshold ? _dragThreshold : 0.0f;
        // Compares squares to avoid a root. With a threshold of 10, a move of (6, 7) gives 85,
        // below 100, and waits; (8, 7) gives 113 and starts the drag. A threshold of 0 lets the
        // first movement through.
        if ((data.position - data.pressPosition).SqrMagnitude() < threshold * threshold) {
            return;
        }
        Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(data); });
        data.dragging = true;
    }
    // When one object holds both press and drag, the press is left alone and can still end in a
    // click. Once the press has been taken away, later frames come here with a null `pressed`, for
    // which Execute does nothing.
    if (GameObject* pressed = data.pointerPress.Get(); pressed != drag) {
        // The drag takes the press away: no click.
        Execute<IPointerUpHandler>(pressed, [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
        data.eligibleForClick = false;
        data.pointerPress = {};
        data.rawPointerPress = {};
    }
    // Resolved again, because the begin-drag and up handlers may have destroyed the target.
    if (GameObject* still = data.pointerDrag.Get()) {
        Execute<IDragHandler>(still, [&](IDragHandler& h) { h.OnDrag(data); });
    }
}

// Moves the hover to `newEnter`, or ends it when that is null. Objects containing both the old and
// the new target get no events: going from C in A/B/C to D in A/D sends exit to C and B and enter
// to D, while A stays hovered.
void EventSystem::HandleEnterExit(PointerEventData& data, GameObject* newEnter) {
    // Also taken when the previous target is gone: the objects still listed get their exit, and
    // the new chain is then entered right up to its top.
    if (newEnter == nullptr || !data.pointerEnter) {
        // A copy, because the exit handlers receive `data` and could change the list during the
        // loop.
        const auto hovered = data.hovered;
        for (const auto& object : hovered) {
            Execute<IPointerExitHandler>(object.Get(),
                                         [&](IPointerExitHandler& h) { h.OnPointerExit(data); });
        }
        data.hovered.clear();
        if (newEnter == nullptr) {
            data.pointerEnter = {};
            return;
        }
    }
    if (data.pointerEnter.Get() == newEnter) {
        return;
    }
    GameObject* commonRoot = FindCommonRoot(data.pointerEnter.Get(), newEnter);
    if (GameObject* previous = data.pointerEnter.Get()) {
        for (Transform* t = &previous->GetTransform(); t != nullptr; t = t->Parent()) {
            if (commonRoot != nullptr && &commonRoot->GetTransform() == t) {
                break;
            }
            GameObject* object = &t->GetGameObject();
            Execute<IPointerExitHandler>(object,
                                         [&](IPointerExitHandler& h) { h.OnPointerExit(data); });
            std::erase(data.hovered, Handle<GameObject>(object));
        }
    }
    // Drops objects that were destroyed meanwhile, whose handles are now empty.
    std::erase_if(data.hovered, [](const Handle<GameObject>& h) { return !h; });
    // Set before the enter handlers run, so they already see the new target.
    data.pointerEnter = Handle<GameObject>(newEnter);
    for (Transform* t = &newEnter->GetTransform(); t != nullptr; t = t->Parent()) {
        GameObject* object = &t->GetGameObject();
        if (object == commonRoot) {
            break;
        }
        data.hovered.push_back(Handle<GameObject>(object));
        Execute<IPointerEnterHandler>(object,
                                      [&](IPointerEnterHandler& h) { h.OnPointerEnter(data); });
    }
}

void EventSystem::DeselectIfSelectionChanged(GameObject* current) {
    GameObject* selectable = GetEventHandler<ISelectHandler>(current);
    // A press inside the selected object keeps the selection, so a focused field stays focused. A
    // press on empty space or on another object clears it; selecting something new is left to the
    // handlers.
    if (selectable != _selected.Get()) {
        SetSelectedGameObject(nullptr);
    }
}

void EventSystem::SetSelectedGameObject(GameObject* object) {
    // Select and deselect handlers may call back into this method; a nested change would mix up
    // the order of their notifications.
    if (_selecting) {
        EventLog.Warning("A selection change while another is in progress is ignored");
        return;
    }
    if (object == _selected.Get()) {
        return;
    }
    _selecting = true;
    GameObject* previous = _selected.Get();
    // Stored before the notifications, so both kinds of handler already find the new selection.
    _selected = Handle<GameObject>(object);
    Execute<IDeselectHandler>(previous, [](IDeselectHandler& h) { h.OnDeselect(); });
    Execute<ISelectHandler>(object, [](ISelectHandler& h) { h.OnSelect(); });
    // Reached even if a handler throws, because Execute catches it; otherwise later selection
    // changes would all be refused.
    _selecting = false;
}

InputField* EventSystem::FocusedInputField() const {
    GameObject* selected = _selected.Get();
    if (selected == nullptr) {
        return nullptr;
    }
    auto field = selected->GetComponent<InputField>();
    // Being selected is not enough: the field must also report focus. With a null result the
    // callers below discard the input.
    return field && field->IsFocused() ? field.Get() : nullptr;
}

void EventSystem::SendText(std::string_view text) {
    if (InputField* field = FocusedInputField()) {
        field->InsertText(text);
    }
}

void EventSystem::SendBackspace() {
    if (InputField* field = FocusedInputField()) {
        field->Backspace();
    }
}

void EventSystem::SendSubmit() {
    if (InputField* field = FocusedInputField()) {
        field->Submit();
    }
}

}  // namespace engine
