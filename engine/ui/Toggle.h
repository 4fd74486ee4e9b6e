#pragma once
// An on/off control. A click (while interactable) flips it and raises `onValueChanged` with the
// new state; `SetIsOnWithoutNotify` changes the state silently (to show a stored value). In a
// toggle group, switching one on switches the others off. The optional `graphic` (a checkmark)
// is enabled exactly while the toggle is on.

#include "engine/scene/Handle.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class Toggle final : public Selectable, public IPointerClickHandler {
public:
    UiEvent<bool> onValueChanged;

    [[nodiscard]] bool IsOn() const { return _isOn; }
    // Raises onValueChanged when the state changes.
    void SetIsOn(bool value);
    void SetIsOnWithoutNotify(bool value);

    [[nodiscard]] ToggleGroup* Group() const { return _group.Get(); }
    void SetGroup(ToggleGroup* group);
    [[nodiscard]] Graphic* GetGraphic() const { return _graphic.Get(); }
    void SetGraphic(Graphic* graphic);

    void OnPointerClick(PointerEventData& data) override;

protected:
    void OnDestroy() override;

private:
    friend class ToggleGroup;
    void Set(bool value, bool notify);
    void ShowState();

    bool _isOn = false;
    Handle<ToggleGroup> _group;
    Handle<Graphic> _graphic;
};

}  // namespace engine
