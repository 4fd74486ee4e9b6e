#pragma once
// A box in its object's local space (center and size), so it turns and scales with the object:
// under a rotated, non-uniformly scaled transform it is an oriented, stretched box.

#include "engine/physics/Collider.h"

namespace engine {

class BoxCollider final : public Collider {
public:
    BoxCollider() = default;
    BoxCollider(Vector3 center, Vector3 size) : _center(center), _size(size) {}

    // Local space, metres before the object's scale.
    [[nodiscard]] Vector3 Center() const { return _center; }
    void SetCenter(Vector3 center) { _center = center; }
    // Full edge lengths; negative values count as their magnitude.
    [[nodiscard]] Vector3 Size() const { return _size; }
    void SetSize(Vector3 size) { _size = size; }

    [[nodiscard]] Bounds GetBounds() const override;
    // Slab test in the box's local space. A ray that starts inside the box does not hit it (as in
    // common engines): queries from inside a volume look past it. Distances are world metres.
    [[nodiscard]] bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const override;

private:
    Vector3 _center;
    Vector3 _size = Vector3::One();
};

}  // namespace engine
