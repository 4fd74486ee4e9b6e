#pragma once
// Equips a template object with the manipulation toolkit's controls, once, when the object first
// becomes active: a bounds control activated only from code (padding 0.01 on each axis, no scale
// or rotation handles), a direct-manipulation handler without smoothing, and a constraint manager
// whose manual selection holds a face-the-user constraint turning the object away from the user
// (the main camera). The creation tools manager puts it on every template object it is given.
// A scene component; main thread.

#include "engine/scene/Component.h"

namespace trelk {

class AutoAddManipulationControls final : public engine::Component {
public:
    static constexpr float BoxPadding = 0.01f;

    [[nodiscard]] bool Added() const { return _added; }

protected:
    void OnEnable() override;

private:
    bool _added = false;
};

}  // namespace trelk
