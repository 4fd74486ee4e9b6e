#pragma once
// Scene queries against the colliders that are enabled on objects active in the hierarchy.
// Layer masks are int bit sets (see LayerMask); the default mask skips the "Ignore Raycast" layer,
// as in common engines. Main thread only; hits point at objects valid until the end of the frame.

#include "engine/base/math.h"
#include "engine/physics/LayerMask.h"
#include "engine/scene/Fwd.h"

#include <vector>

namespace engine {

class Collider;

struct RaycastHit {
    Vector3 point;       // world space, on the collider's surface
    Vector3 normal;      // unit, world space, facing against the ray
    float distance = 0;  // world metres from the ray's origin
    Collider* collider = nullptr;
    Transform* transform = nullptr;
};

class Physics {
public:
    static constexpr int DefaultRaycastLayers = ~(1 << Layers::IgnoreRaycast);
    static constexpr int AllLayers = LayerMask::Everything;

    // The nearest hit within maxDistance on the layers of layerMask. The ray's direction need not
    // be unit length; a zero direction hits nothing.
    static bool Raycast(const Ray& ray, float maxDistance, int layerMask, RaycastHit& hitInfo);
    static bool Raycast(const Ray& ray, RaycastHit& hitInfo, float maxDistance = Mathf::Infinity,
                        int layerMask = DefaultRaycastLayers);
    [[nodiscard]] static bool Raycast(const Ray& ray, float maxDistance = Mathf::Infinity,
                                      int layerMask = DefaultRaycastLayers);
    // Every hit (one per collider), nearest first.
    [[nodiscard]] static std::vector<RaycastHit> RaycastAll(const Ray& ray,
                                                            float maxDistance = Mathf::Infinity,
                                                            int layerMask = DefaultRaycastLayers);
};

}  // namespace engine
