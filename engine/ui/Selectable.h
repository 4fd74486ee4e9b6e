#pragma once
// The base of the controls a user operates (buttons, toggles, input fields). A control works only
// while it is interactable: its own flag is on, every opacity group above it allows interaction
// and it is active and enabled. It tracks the pointer (inside, pressed) and the selection, which
// gives its visual state; the target graphic is what a theme would tint (none tints it yet).

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Fwd.h"

namespace engine {

enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    [[nodiscard]] bool Interactable() const { return _interactable; }
    void SetInteractable(bool value) { _interactable = value; }
    [[nodiscard]] bool IsInteractable() const;

    [[nodiscard]] Graphic* TargetGraphic() const { return _targetGraphic.Get(); }
    void SetTargetGraphic(Graphic* graphic);

    [[nodiscard]] SelectionState CurrentSelectionState() const;
    [[nodiscard]] bool IsPointerInside() const { return _pointerInside; }
    [[nodiscard]] bool IsPointerDown() const { return _pointerDown; }
    [[nodiscard]] bool HasSelection() const { return _hasSelection; }

    // Makes this the event system's selected object.
    void Select();

    void OnPointerDown(PointerEventData& data) override;
    void OnPointerUp(PointerEventData& data) override;
    void OnPointerEnter(PointerEventData& data) override;
    void OnPointerExit(PointerEventData& data) override;
    void OnSelect() override;
    void OnDeselect() override;

protected:
    Selectable() = default;
    void Awake() override;
    void OnDisable() override;

private:
    Handle<Graphic> _targetGraphic;
    bool _interactable = true;
    bool _pointerInside = false;
    bool _pointerDown = false;
    bool _hasSelection = false;
};

}  // namespace engine
