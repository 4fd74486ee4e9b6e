#include "module/ui/Billboard.h"

#include "engine/render/Camera.h"

namespace trelk {

Billboard::Billboard() {
    if (engine::Camera* main = engine::Camera::main()) {
        _camera = &main->transform();
    }
}

void Billboard::LateUpdate() {
    const engine::Transform* camera = _camera.Get();
    if (camera == nullptr) {
        return;
    }
    engine::Vector3 offset = camera->position() - transform().position();
    if (_pivotAxis == PivotAxis::Y) {
        offset.y = 0.0f;
    }
    if (offset.sqrMagnitude() < 0.001f) {
        return;
    }
    transform().SetRotation(engine::Quaternion::LookRotation(-offset, engine::Vector3::up()));
}

}  // namespace trelk
