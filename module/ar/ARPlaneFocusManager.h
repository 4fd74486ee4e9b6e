#pragma once
// Highlights the plane under the screen centre while the user scans: every frame a hit test
// against plane outlines; the plane hit shows its selected colour and every other plane its
// default one. A hit on something that is not a plane leaves the colours as they are. Creation
// scene only; the scene's context ticks it.

#include "engine/di/Lifecycle.h"

namespace trelk {

class ArSessionHelper;

class ARPlaneFocusManager final : public engine::ITickable {
public:
    explicit ARPlaneFocusManager(ArSessionHelper& arSessionHelper)
        : _arSessionHelper(arSessionHelper) {}

    void Tick() override;

private:
    ArSessionHelper& _arSessionHelper;
};

}  // namespace trelk
