#pragma once
// Keeps at most one of its toggles on: switching one on switches the others off. Without
// `allowSwitchOff` one toggle always stays on (switching the on toggle off is refused).

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/ui/Fwd.h"

#include <vector>

namespace engine {

class ToggleGroup final : public Component {
public:
    [[nodiscard]] bool AllowSwitchOff() const { return _allowSwitchOff; }
    void SetAllowSwitchOff(bool value) { _allowSwitchOff = value; }

    [[nodiscard]] bool AnyTogglesOn() const;
    [[nodiscard]] std::vector<Toggle*> ActiveToggles() const;
    // Switches every toggle off; with `notify` each raises its change event.
    void SetAllTogglesOff(bool notify = true);

private:
    friend class Toggle;
    void Register(Toggle& toggle);
    void Unregister(Toggle& toggle);
    void NotifyToggleOn(Toggle& toggle, bool notify);

    std::vector<Handle<Toggle>> _toggles;
    bool _allowSwitchOff = false;
};

}  // namespace engine
