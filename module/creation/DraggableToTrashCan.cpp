/*
 * Turns pointer events into movement of the proxy and into the drag started and stopped signals.
 * One flag, `allowDragging`, gates the begin, drag and end handlers: enabling the component or
 * pressing with an object selected sets it, and ending a drag or disabling clears it. A release
 * puts the proxy back at its anchored origin whatever the flag says.
 */
#include "module/creation/DraggableToTrashCan.h"

#include "engine/di/Resolver.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/GestureTransparent.h"
#include "engine/ui/RectTransform.h"
#include "module/core/TrelkSignals.h"
#include "module/creation/TrelkObjectManipulationManager.h"
#include "module/ui/UIUtils.h"

namespace trelk {

using namespace TrelkSignals::CreationTools;

void DraggableToTrashCan::Awake() {
    _rect = GetComponent<engine::RectTransform>();
    _group = GetComponent<engine::CanvasGroup>();
    // Added when missing, because both the dimming and the raycast switch work through the group.
    if (!_group) {
        _group = GetGameObject().AddComponent<engine::CanvasGroup>();
    }
    if (!GetComponent<engine::GestureTransparent>()) {
        GetGameObject().AddComponent<engine::GestureTransparent>();
    }
    // The walk goes on to the top of the hierarchy, so the outermost canvas replaces any nested
    // one found before it.
    for (engine::Transform* t = GetTransform().Parent(); t != nullptr; t = t->Parent()) {
        if (engine::Handle<engine::Canvas> canvas = t->GetGameObject().GetComponent<engine::Canvas>()) {
            _canvas = canvas;
        }
    }
}

void DraggableToTrashCan::Inject(engine::Resolver& resolver) {
    _manipulationManager = resolver.TryResolve<TrelkObjectManipulationManager>();
    _signalBus = resolver.TryResolve<engine::SignalBus>();
}

engine::CanvasGroup* DraggableToTrashCan::Group() {
    return _group.Get();
}

void DraggableToTrashCan::OnEnable() {
    allowDragging = true;
}

void DraggableToTrashCan::OnDisable() {
    allowDragging = false;
}

void DraggableToTrashCan::OnPointerDown(engine::PointerEventData& /*data*/) {
    if (_manipulationManager != nullptr && _manipulationManager->SelectedTrelkObject() != nullptr) {
        allowDragging = true;
    }
}

void DraggableToTrashCan::OnPointerUp(engine::PointerEventData& /*data*/) {
    if (engine::RectTransform* rect = _rect.Get()) {
        rect->SetAnchoredPosition({0.0f, 0.0f});
    }
}

void DraggableToTrashCan::OnBeginDrag(engine::PointerEventData& /*data*/) {
    if (!allowDragging) {
        return;
    }
    if (engine::CanvasGroup* group = Group()) {
        UIUtils::Opacity(*group, 0.5f);
        group->SetBlocksRaycasts(false);
    }
    if (_signalBus != nullptr) {
        _signalBus->Fire(TrelkObjectDragStartedSignal{});
    }
}

void DraggableToTrashCan::OnDrag(engine::PointerEventData& data) {
    if (!allowDragging) {
        return;
    }
    engine::RectTransform* rect = _rect.Get();
    if (rect == nullptr) {
        return;
    }
    const engine::Canvas* canvas = _canvas.Get();
    // Converts the pointer's movement to canvas units: at a scale factor of 2, a delta of 30 moves
    // the proxy by 15. A missing canvas or a factor of zero or less counts as 1, which rules out a
    // division by zero.
    const float scale = canvas != nullptr && canvas->ScaleFactor() > 0.0f ? canvas->ScaleFactor() : 1.0f;
    rect->SetAnchoredPosition(rect->AnchoredPosition() + data.delta / scale);
}

void DraggableToTrashCan::OnEndDrag(engine::PointerEventData& /*data*/) {
    if (!allowDragging) {
        return;
    }
    // Cleared before the stop signal goes out, so a listener that asks AllowDragging already gets
    // false. The next drag needs a new press with an object selected, or the component enabled
    // again.
    allowDragging = false;
    if (engine::CanvasGroup* group = Group()) {
        UIUtils::Opacity(*group, 1.0f);
        group->SetBlocksRaycasts(true);
    }
    if (_signalBus != nullptr) {
        _signalBus->Fire(TrelkObjectDragStoppedSignal{});
    }
}

}  // namespace trelk
