/*
 * Pointer and selection callbacks only record flags here, and CurrentSelectionState derives the
 * visual state from them on request. Nothing is cached, so a change in interactability shows at
 * the next query.
 */
#include "engine/ui/Selectable.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void Selectable::Awake() {
    RequireRectTransform(GetGameObject());
    // A graphic assigned before Awake is kept.
    if (!_targetGraphic) {
        _targetGraphic = GetComponent<Graphic>();
    }
}

// Drops the pointer flags so the control does not come back pressed or highlighted; the selection
// flag is kept.
void Selectable::OnDisable() {
    _pointerInside = false;
    _pointerDown = false;
}

bool Selectable::IsInteractable() const {
    return _interactable && IsActiveAndEnabled() && CanvasGroup::AllowsInteraction(GetGameObject());
}

void Selectable::SetTargetGraphic(Graphic* graphic) {
    _targetGraphic = Handle<Graphic>(graphic);
}

// The order of the tests is the precedence: a selected control under the pointer reads Selected,
// and Pressed while held down.
SelectionState Selectable::CurrentSelectionState() const {
    if (!IsInteractable()) {
        return SelectionState::Disabled;
    }
    if (_pointerDown) {
        return SelectionState::Pressed;
    }
    if (_hasSelection) {
        return SelectionState::Selected;
    }
    if (_pointerInside) {
        return SelectionState::Highlighted;
    }
    return SelectionState::Normal;
}

void Selectable::Select() {
    if (EventSystem* events = EventSystem::Current()) {
        events->SetSelectedGameObject(&GetGameObject());
    } else {
        OnSelect();
    }
}

void Selectable::OnPointerDown(PointerEventData& /*data*/) {
    if (!IsInteractable()) {
        return;
    }
    if (EventSystem* events = EventSystem::Current()) {
        events->SetSelectedGameObject(&GetGameObject());
    }
    _pointerDown = true;
}

// Unlike the press, the release is accepted without an interactable check, so a control disabled
// mid-press still lets go.
void Selectable::OnPointerUp(PointerEventData& /*data*/) {
    _pointerDown = false;
}

void Selectable::OnPointerEnter(PointerEventData& /*data*/) {
    _pointerInside = true;
}

void Selectable::OnPointerExit(PointerEventData& /*data*/) {
    _pointerInside = false;
}

void Selectable::OnSelect() {
    _hasSelection = true;
}

void Selectable::OnDeselect() {
    _hasSelection = false;
}

}  // namespace engine
