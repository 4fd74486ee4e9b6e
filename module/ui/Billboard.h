#pragma once
// Keeps its object's front (the side opposite its forward axis) turned to a camera, every frame
// after the updates: freely, or only about the vertical axis (PivotAxis::Y). The camera is the
// transform given, or else the main camera's, taken when the component is created; with neither,
// nothing turns.

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Transform.h"

#include <cstdint>

namespace trelk {

enum class PivotAxis : int32_t { Free = 0, Y = 1 };

class Billboard final : public engine::Component {
public:
    Billboard();

    [[nodiscard]] engine::Transform* GetCamera() const { return _camera.Get(); }
    void SetCamera(engine::Transform* camera) { _camera = camera; }
    [[nodiscard]] PivotAxis GetPivotAxis() const { return _pivotAxis; }
    void SetPivotAxis(PivotAxis axis) { _pivotAxis = axis; }

protected:
    void LateUpdate() override;

private:
    engine::Handle<engine::Transform> _camera;
    PivotAxis _pivotAxis = PivotAxis::Free;
};

}  // namespace trelk
