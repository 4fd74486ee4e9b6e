#include "engine/physics/BoxCollider.h"

#include "engine/physics/Physics.h"
#include "engine/scene/Transform.h"

#include <cmath>

namespace engine {

namespace {
Vector3 Abs(Vector3 v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

float Determinant3x3(const Matrix4x4& m) {
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
           m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
           m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}
}  // namespace

Bounds BoxCollider::bounds() const {
    const Matrix4x4& toWorld = transform().localToWorldMatrix();
    Vector3 half = Abs(_size) * 0.5f;
    Bounds result(toWorld.MultiplyPoint3x4(_center), Vector3::zero());
    for (int corner = 0; corner < 8; ++corner) {
        Vector3 offset{(corner & 1) != 0 ? half.x : -half.x, (corner & 2) != 0 ? half.y : -half.y,
                       (corner & 4) != 0 ? half.z : -half.z};
        result.Encapsulate(toWorld.MultiplyPoint3x4(_center + offset));
    }
    return result;
}

bool BoxCollider::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const {
    const Transform& t = transform();
    // A box flattened by a zero scale has no inside to enter.
    if (std::fabs(Determinant3x3(t.localToWorldMatrix())) < 1e-12f) {
        return false;
    }
    const Matrix4x4& toLocal = t.worldToLocalMatrix();
    // An affine map keeps the ray parameter: local origin + s * local direction is the image of the
    // world point at distance s, so s stays in world metres for a unit world direction.
    Vector3 origin = toLocal.MultiplyPoint3x4(ray.origin);
    Vector3 direction = toLocal.MultiplyVector(ray.direction);
    Vector3 half = Abs(_size) * 0.5f;
    Vector3 lo = _center - half;
    Vector3 hi = _center + half;

    float enter = -Mathf::Infinity;
    float exit = Mathf::Infinity;
    int enterAxis = -1;
    float enterSign = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float o = origin[axis];
        float d = direction[axis];
        if (std::fabs(d) < 1e-12f) {
            if (o < lo[axis] || o > hi[axis]) {
                return false;  // parallel to this slab and outside it
            }
            continue;
        }
        float toLo = (lo[axis] - o) / d;
        float toHi = (hi[axis] - o) / d;
        float near = std::fmin(toLo, toHi);
        float far = std::fmax(toLo, toHi);
        if (near > enter) {
            enter = near;
            enterAxis = axis;
            enterSign = d > 0.0f ? -1.0f : 1.0f;  // entering through the low face faces -axis
        }
        exit = std::fmin(exit, far);
        if (enter > exit) {
            return false;
        }
    }
    if (enterAxis < 0 || enter < 0.0f || enter > maxDistance) {
        return false;  // behind the origin, starting inside, or too far
    }

    // Normals go to world space with the inverse transpose of local-to-world, i.e. the transpose
    // of world-to-local: row `enterAxis` of it.
    Vector3 normal{toLocal(enterAxis, 0), toLocal(enterAxis, 1), toLocal(enterAxis, 2)};
    normal = (normal * enterSign).normalized();
    if (Vector3::Dot(normal, ray.direction) > 0.0f) {
        normal = -normal;
    }
    hit.point = ray.GetPoint(enter);
    hit.normal = normal;
    hit.distance = enter;
    hit.collider = const_cast<BoxCollider*>(this);
    hit.transform = &transform();
    return true;
}

}  // namespace engine
