#pragma once
// A control that raises `onClick` when it is clicked (pressed and released over it without a
// drag taking the press) while interactable.

#include "engine/ui/EventData.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class Button : public Selectable, public IPointerClickHandler {
public:
    UiEvent<> onClick;

    void OnPointerClick(PointerEventData& data) override;
    // A click from code (keyboard submit, scripted hosts): raises onClick when interactable.
    void Press();
};

}  // namespace engine
