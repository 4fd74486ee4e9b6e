#pragma once
// The manipulation toolkit's bounding-box control: a box around its object's colliders (the
// object's and its children's, in world space, grown by BoxPadding on each side) that shows
// handles for scaling and turning once it is active. How it becomes active is its activation:
// manually (from code only), or as soon as it starts. The handles are configuration that the
// toolkit's handle visuals read; this engine draws none. Main thread.

#include "engine/base/math.h"
#include "engine/scene/Component.h"

namespace engine {

enum class BoundsControlActivation { ActivateOnStart, ActivateManually };

class BoundsControl final : public Component {
public:
    [[nodiscard]] BoundsControlActivation Activation() const { return _activation; }
    void SetActivation(BoundsControlActivation activation) { _activation = activation; }
    // Metres added on each side of the box, per axis.
    [[nodiscard]] Vector3 BoxPadding() const { return _padding; }
    void SetBoxPadding(Vector3 padding) { _padding = padding; }

    [[nodiscard]] bool ScaleHandlesEnabled() const { return _scaleHandles; }
    void SetScaleHandlesEnabled(bool enabled) { _scaleHandles = enabled; }
    // Rotation handles about each of the box's axes.
    [[nodiscard]] bool RotationHandlesEnabled(int axis) const;
    void SetRotationHandlesEnabled(bool x, bool y, bool z);

    [[nodiscard]] bool IsActive() const { return _active; }
    // Manual activation (and deactivation).
    void SetActive(bool active) { _active = active; }

    // The padded world box of the colliders below the object; the object's position with zero
    // size (plus padding) when it has none.
    [[nodiscard]] Bounds GetBounds() const;

protected:
    void Start() override;

private:
    BoundsControlActivation _activation = BoundsControlActivation::ActivateOnStart;
    Vector3 _padding;
    bool _scaleHandles = true;
    bool _rotationHandles[3] = {true, true, true};
    bool _active = false;
};

}  // namespace engine
