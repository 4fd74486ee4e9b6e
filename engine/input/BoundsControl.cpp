/*
 * Tracks whether the control is active and measures its box afresh on each request, by walking the
 * object's transform tree and merging the collider bounds it finds.
 */
#include "engine/input/BoundsControl.h"

#include "engine/physics/BoxCollider.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

#include <functional>

namespace engine {

bool BoundsControl::RotationHandlesEnabled(int axis) const {
    return axis >= 0 && axis < 3 && _rotationHandles[axis];
}

void BoundsControl::SetRotationHandlesEnabled(bool x, bool y, bool z) {
    _rotationHandles[0] = x;
    _rotationHandles[1] = y;
    _rotationHandles[2] = z;
}

void BoundsControl::Start() {
    // This only ever switches the control on, so an earlier SetActive(true) survives under manual
    // activation.
    if (_activation == BoundsControlActivation::ActivateOnStart) {
        _active = true;
    }
}

Bounds BoundsControl::GetBounds() const {
    bool any = false;
    Bounds box(GetTransform().Position(), Vector3::Zero());
    const std::function<void(const Transform&)> visit = [&](const Transform& node) {
        if (Handle<BoxCollider> collider = node.GetGameObject().GetComponent<BoxCollider>()) {
            if (any) {
                box.Encapsulate(collider->GetBounds());
            } else {
                // The first collider replaces the starting box instead of joining it: with the
                // object at x = 0 and one collider spanning 4 to 6, the box spans 4 to 6, not 0 to
                // 6.
                box = collider->GetBounds();
                any = true;
            }
        }
        for (int i = 0; i < node.ChildCount(); ++i) {
            visit(*node.GetChild(i));
        }
    };
    visit(GetTransform());
    box.extents += _padding;
    return box;
}

}  // namespace engine
