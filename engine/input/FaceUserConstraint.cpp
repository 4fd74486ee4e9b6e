#include "engine/input/FaceUserConstraint.h"

#include "engine/scene/Transform.h"

namespace engine {

void FaceUserConstraint::SetUser(Transform* user) {
    _user = user;
}

void FaceUserConstraint::LateUpdate() {
    Apply();
}

void FaceUserConstraint::Apply() {
    const Transform* user = _user.Get();
    if (user == nullptr) {
        return;
    }
    Vector3 direction = _faceAway ? transform().position() - user->position()
                                  : user->position() - transform().position();
    if (_uprightOnly) {
        direction.y = 0.0f;
    }
    if (direction.sqrMagnitude() < 1e-10f) {
        return;
    }
    transform().SetRotation(Quaternion::LookRotation(direction, Vector3::up()));
}

}  // namespace engine
