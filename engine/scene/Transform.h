#pragma once
// Position, rotation and scale of a game object, and its place in the hierarchy. Every game
// object has exactly one, created with it and destroyed with it; it cannot be removed.
//
// Local values are stored; world values are derived through the parents. The local-to-world
// matrix (and its inverse) is cached and recomputed after a change of this transform or of an
// ancestor. Under non-uniformly scaled, rotated parents the world matrix can carry skew; then
// `rotation` is the composition of the local rotations and `lossyScale` the best axis-aligned
// approximation, as in common engines.

#include "engine/base/math.h"
#include "engine/scene/Component.h"

#include <string>
#include <vector>

namespace engine {

enum class Space { World, Self };

class Transform final : public Component {
public:
    [[nodiscard]] Vector3 LocalPosition() const { return _localPosition; }
    void SetLocalPosition(Vector3 position);
    [[nodiscard]] Quaternion LocalRotation() const { return _localRotation; }
    void SetLocalRotation(Quaternion rotation);
    [[nodiscard]] Vector3 LocalScale() const { return _localScale; }
    void SetLocalScale(Vector3 scale);
    // Degrees, each in [0, 360).
    [[nodiscard]] Vector3 LocalEulerAngles() const { return _localRotation.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 degrees) { SetLocalRotation(Quaternion::Euler(degrees)); }
    void SetLocalPositionAndRotation(Vector3 position, Quaternion rotation);

    [[nodiscard]] Vector3 Position() const;
    void SetPosition(Vector3 position);
    [[nodiscard]] Quaternion Rotation() const;
    void SetRotation(Quaternion rotation);
    [[nodiscard]] Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
    void SetEulerAngles(Vector3 degrees) { SetRotation(Quaternion::Euler(degrees)); }
    void SetPositionAndRotation(Vector3 position, Quaternion rotation);
    // World scale with rotation taken out of the world matrix.
    [[nodiscard]] Vector3 LossyScale() const;

    // Unit axes in world space.
    [[nodiscard]] Vector3 Forward() const { return Rotation() * Vector3::Forward(); }
    [[nodiscard]] Vector3 Right() const { return Rotation() * Vector3::Right(); }
    [[nodiscard]] Vector3 Up() const { return Rotation() * Vector3::Up(); }

    [[nodiscard]] const Matrix4x4& LocalToWorldMatrix() const {
        if (_dirty) {
            UpdateCache();
        }
        return _localToWorld;
    }
    [[nodiscard]] const Matrix4x4& WorldToLocalMatrix() const;

    // Points: position, rotation and scale. Directions: rotation only (length kept). Vectors:
    // rotation and scale.
    [[nodiscard]] Vector3 TransformPoint(Vector3 point) const {
        return LocalToWorldMatrix().MultiplyPoint3x4(point);
    }
    [[nodiscard]] Vector3 InverseTransformPoint(Vector3 point) const {
        return WorldToLocalMatrix().MultiplyPoint3x4(point);
    }
    [[nodiscard]] Vector3 TransformDirection(Vector3 direction) const {
        return Rotation() * direction;
    }
    [[nodiscard]] Vector3 InverseTransformDirection(Vector3 direction) const {
        return Quaternion::Inverse(Rotation()) * direction;
    }
    [[nodiscard]] Vector3 TransformVector(Vector3 vector) const {
        return LocalToWorldMatrix().MultiplyVector(vector);
    }
    [[nodiscard]] Vector3 InverseTransformVector(Vector3 vector) const {
        return WorldToLocalMatrix().MultiplyVector(vector);
    }

    // Turns so that forward points at `target` and up is as close to `worldUp` as possible.
    void LookAt(Vector3 target, Vector3 worldUp = Vector3::Up());
    void LookAt(const Transform& target, Vector3 worldUp = Vector3::Up()) {
        LookAt(target.Position(), worldUp);
    }
    // Euler degrees (Z, then X, then Y) about this transform's own axes or the world's.
    void Rotate(Vector3 eulerDegrees, Space relativeTo = Space::Self);
    void Rotate(Vector3 axis, float degrees, Space relativeTo = Space::Self);
    void RotateAround(Vector3 point, Vector3 axis, float degrees);
    void Translate(Vector3 translation, Space relativeTo = Space::Self);

    // Null for a root. Valid until the end of the frame.
    [[nodiscard]] Transform* Parent() const { return _parent; }
    [[nodiscard]] Transform& Root();
    // Re-parents (null: becomes a root of its scene). With `worldPositionStays` the world
    // position, rotation and (as far as the new parent allows) scale are kept; otherwise the
    // local values are. Moving under a parent of another scene moves the object to that scene.
    // Refused with an error log for a parent inside this object's own subtree, of another world,
    // or an object being destroyed.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    [[nodiscard]] bool IsChildOf(const Transform& ancestor) const;

    [[nodiscard]] int ChildCount() const { return static_cast<int>(_children.size()); }
    // Throws std::out_of_range for a bad index.
    [[nodiscard]] Transform* GetChild(int index) const;
    // Index among the parent's children (or the scene's roots).
    [[nodiscard]] int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // A direct child by name, or a descendant by a "Child/Grandchild" path; inactive children
    // count. Null when none.
    [[nodiscard]] Transform* Find(const std::string& nameOrPath) const;

private:
    friend class GameObject;
    friend class World;

    Transform() = default;
    void MarkDirty();
    void UpdateCache() const;
    void Attach(Transform* parent, int siblingIndex);
    void Detach();

    Vector3 _localPosition;
    Quaternion _localRotation;
    Vector3 _localScale = Vector3::One();
    Transform* _parent = nullptr;
    std::vector<Transform*> _children;

    mutable Matrix4x4 _localToWorld;
    mutable Matrix4x4 _worldToLocal;
    mutable Quaternion _worldRotation;
    mutable bool _dirty = true;
    mutable bool _inverseDirty = true;
};

}  // namespace engine
