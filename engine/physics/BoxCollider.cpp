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

Bounds BoxCollider::GetBounds() const {
    const Matrix4x4& toWorld = GetTransform().LocalToWorldMatrix();
    Vector3 half = Abs(_size) * 0.5f;
    Bounds result(toWorld.MultiplyPoint3x4(_center), Vector3::Zero());
    for (int corner = 0; corner < 8; ++corner) {
        Vector3 offset{(corner & 1) != 0 ? half.x : -half.x, (corner & 2) != 0 ? half.y : -half.y,
                       (corner & 4) != 0 ? half.z : -half.z};
        result.Encapsulate(toWorld.MultiplyPoint3x4(_center + offset));
    }
    return result;
}

bool BoxCollider::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const {
    const Transform& t = GetTransform();
    // A box flattened by a zero scale has no inside to enter.
    if (std::fabs(Determinant3x3(t.LocalToWorldMatrix())) < 1e-12f) {
        return false;
    }
    const Matrix4x4& toLocal = t.WorldToLocalMatrix();
    // An affine map keeps the ray parameter: local origin + s * local direction is the image of the
    // world point at distance s, so s stays in world metres for a unit world direction.
    Vector3 origin = toLocal.MultiplyPoint3x4(ray.origin);
    Vector3 direction = toLocal.MultiplyVector(ray.direction);
    Vector3 half = Abs(_size) * 0.5f;
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    const float lo[3] = {_center.x - half.x, _center.y - half.y, _center.z - half.z};
    const float hi[3] = {_center.x + half.x, _center.y + half.y, _center.z + half.z};

    float enter = -Mathf::Infinity;
    float exit = Mathf::Infinity;
    int enterAxis = -1;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(d[axis]) < 1e-12f) {
            if (o[axis] < lo[axis] || o[axis] > hi[axis]) {
                return false;  // parallel to this slab and outside it
            }
            continue;
        }
        float inverse = 1.0f / d[axis];
        float toLo = (lo[axis] - o[axis]) * inverse;
        float toHi = (hi[axis] - o[axis]) * inverse;
        float near = toLo < toHi ? toLo : toHi;
        float far = toLo < toHi ? toHi : toLo;
        if (near > enter) {
            enter = near;
            enterAxis = axis;
        }
        exit = far < exit ? far : exit;
        if (enter > exit) {
            return false;
        }
    }
    if (enterAxis < 0 || enter < 0.0f || enter > maxDistance) {
        return false;  // behind the origin, starting inside, or too far
    }

    // Normals go to world space with the inverse transpose of local-to-world, i.e. the transpose
    // of world-to-local: row `enterAxis` of it.
    // Entering through the low face of a slab faces -axis, through the high face +axis.
    float enterSign = d[enterAxis] > 0.0f ? -1.0f : 1.0f;
    Vector3 normal{toLocal(enterAxis, 0), toLocal(enterAxis, 1), toLocal(enterAxis, 2)};
    normal = (normal * enterSign).Normalized();
    if (Vector3::Dot(normal, ray.direction) > 0.0f) {
        normal = -normal;
    }
    hit.point = ray.GetPoint(enter);
    hit.normal = normal;
    hit.distance = enter;
    hit.collider = const_cast<BoxCollider*>(this);
    hit.transform = &GetTransform();
    return true;
}

}  // namespace engine
