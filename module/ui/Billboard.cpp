/*
 * Recomputes the rotation from the camera's current offset in each late update.
 */
#include "module/ui/Billboard.h"

#include "engine/render/Camera.h"

namespace trelk {

Billboard::Billboard() {
    if (engine::Camera* main = engine::Camera::Main()) {
        _camera = &main->GetTransform();
    }
}

void Billboard::LateUpdate() {
    const engine::Transform* camera = _camera.Get();
    if (camera == nullptr) {
        return;
    }
    engine::Vector3 offset = camera->Position() - GetTransform().Position();
    if (_pivotAxis == PivotAxis::Y) {
        offset.y = 0.0f;
    }
    // Too short an offset gives no usable direction, as when the camera is straight above and the
    // Y pivot has zeroed the height; the last rotation stays.
    if (offset.SqrMagnitude() < 0.001f) {
        return;
    }
    GetTransform().SetRotation(engine::Quaternion::LookRotation(-offset, engine::Vector3::Up()));
}

}  // namespace trelk
