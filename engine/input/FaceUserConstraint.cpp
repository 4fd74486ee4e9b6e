/*
 * Turns the object along the line between it and the user, either each LateUpdate or when a
 * manager calls Apply.
 */
#include "engine/input/FaceUserConstraint.h"

#include "engine/scene/Transform.h"

namespace engine {

void FaceUserConstraint::SetUser(Transform* user) {
    _user = user;
}

void FaceUserConstraint::LateUpdate() {
    if (!_managed) {
        Apply();
    }
}

void FaceUserConstraint::Apply() {
    const Transform* user = _user.Get();
    if (user == nullptr) {
        return;
    }
    Vector3 direction = _faceAway ? GetTransform().Position() - user->Position()
                                  : user->Position() - GetTransform().Position();
    if (_uprightOnly) {
        direction.y = 0.0f;
    }
    // With no usable direction the old rotation stays, for example when upright only and the user
    // is straight overhead, where dropping y leaves a zero vector.
    if (direction.SqrMagnitude() < 1e-10f) {
        return;
    }
    GetTransform().SetRotation(Quaternion::LookRotation(direction, Vector3::Up()));
}

}  // namespace engine
