#pragma once
// Turns its object about an axis of its own space at a steady speed, every frame.

#include "engine/base/math.h"
#include "engine/scene/Component.h"

namespace trelk {

class Rotate final : public engine::Component {
public:
    engine::Vector3 axis = engine::Vector3::Up();
    // Degrees per second of game time.
    float rotationSpeed = 0.0f;

protected:
    void Update() override;
};

}  // namespace trelk
