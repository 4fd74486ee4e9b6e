/*
 * Pointer clicks and clicks from code share one path, so both respect IsInteractable.
 */
#include "engine/ui/Button.h"

namespace engine {

void Button::OnPointerClick(PointerEventData& /*data*/) {
    Press();
}

void Button::Press() {
    if (!IsInteractable()) {
        return;
    }
    onClick.Raise();
}

}  // namespace engine
