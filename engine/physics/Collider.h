#pragma once
// The base of the physics shapes that raycasts hit. A collider takes part in queries while it is
// enabled and its object is active in the hierarchy; it registers itself on OnEnable and leaves on
// OnDisable, so queries only walk live colliders.

#include "engine/base/math.h"
#include "engine/scene/Component.h"

#include <vector>

namespace engine {

struct RaycastHit;

class Collider : public Component {
public:
    ~Collider() override;

    // Axis-aligned world box around the shape.
    [[nodiscard]] virtual Bounds GetBounds() const = 0;
    // The nearest entry of the ray (unit direction) into the shape within maxDistance; false when
    // the ray misses or starts inside the shape.
    [[nodiscard]] virtual bool Raycast(const Ray& ray, float maxDistance,
                                       RaycastHit& hit) const = 0;

    // Colliders currently taking part in queries, in no particular order. Valid until a collider
    // is enabled or disabled.
    [[nodiscard]] static const std::vector<Collider*>& Active();

protected:
    Collider() = default;

private:
    void OnEnable() final;
    void OnDisable() final;
    void Unregister();

    int _activeIndex = -1;
};

}  // namespace engine
