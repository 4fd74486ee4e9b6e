/*
 * Stores position, rotation and scale relative to the parent and works out world values when they
 * are read. Setters change the local values and call MarkDirty; the next read goes through
 * UpdateCache, which combines the local matrix with the parent's world matrix. World-space setters
 * first convert their argument into the parent's space. The hierarchy is linked both ways, by
 * _parent and by the parent's _children, or the scene's _roots for a transform without a parent.
 * Attach and Detach change both links together, and SetParent wraps them with its checks, the
 * scene move and the recomputed local values.
 */
#include "engine/scene/Transform.h"

#include "engine/base/log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/World.h"

#include <algorithm>
#include <stdexcept>

namespace engine {

void Transform::SetLocalPosition(Vector3 position) {
    _localPosition = position;
    MarkDirty();
}

void Transform::SetLocalRotation(Quaternion rotation) {
    // LocalMatrix is written for unit quaternions; another length would distort the matrix.
    _localRotation = Quaternion::Normalize(rotation);
    MarkDirty();
}

void Transform::SetLocalScale(Vector3 scale) {
    _localScale = scale;
    MarkDirty();
}

void Transform::SetLocalPositionAndRotation(Vector3 position, Quaternion rotation) {
    _localPosition = position;
    _localRotation = Quaternion::Normalize(rotation);
    MarkDirty();
}

Vector3 Transform::Position() const {
    return LocalToWorldMatrix().GetPosition();
}

void Transform::SetPosition(Vector3 position) {
    _localPosition = _parent != nullptr ? _parent->InverseTransformPoint(position) : position;
    MarkDirty();
}

Quaternion Transform::Rotation() const {
    UpdateCache();
    return _worldRotation;
}

void Transform::SetRotation(Quaternion rotation) {
    // World rotation is parent times local, so local is the parent's inverse times world. With a
    // parent at 30 degrees about Y and 90 wanted about the same axis, the local rotation becomes
    // 60.
    _localRotation =
        _parent != nullptr
            ? Quaternion::Normalize(Quaternion::Inverse(_parent->Rotation()) * rotation)
            : Quaternion::Normalize(rotation);
    MarkDirty();
}

void Transform::SetPositionAndRotation(Vector3 position, Quaternion rotation) {
    SetPosition(position);
    SetRotation(rotation);
}

Vector3 Transform::LossyScale() const {
    // R^-1 * M leaves scale (and any skew) in the upper 3x3; its diagonal is the scale per axis.
    Matrix4x4 scaleAndSkew =
        Matrix4x4::Rotate(Quaternion::Inverse(Rotation())) * LocalToWorldMatrix();
    // The result is along this transform's own axes. Under an unrotated parent scaled (2, 1, 1),
    // an unscaled child turned 90 degrees about Z reports (1, 2, 1).
    return {scaleAndSkew(0, 0), scaleAndSkew(1, 1), scaleAndSkew(2, 2)};
}

const Matrix4x4& Transform::WorldToLocalMatrix() const {
    // This has to come first, since it may replace _localToWorld and set _inverseDirty. The
    // inverse is then computed once and kept until the next change, and transforms whose inverse
    // is not asked for skip that cost.
    UpdateCache();
    if (_inverseDirty) {
        _worldToLocal = _localToWorld.Inverse();
        _inverseDirty = false;
    }
    return _worldToLocal;
}

namespace {
// Translation * rotation * scale for a unit quaternion, written out: this runs for every moved
// transform in every frame.
Matrix4x4 LocalMatrix(Vector3 t, Quaternion q, Vector3 s) {
    float xx = q.x * q.x;
    float yy = q.y * q.y;
    float zz = q.z * q.z;
    float xy = q.x * q.y;
    float xz = q.x * q.z;
    float yz = q.y * q.z;
    float wx = q.w * q.x;
    float wy = q.w * q.y;
    float wz = q.w * q.z;
    Matrix4x4 m;
    // Elements are stored column by column: 0 to 2 hold the rotated X axis times s.x, and 12 to 14
    // the translation. For 90 degrees about Z, zz and wz are both 0.5, so with s.x = 2 the first
    // column is (0, 2, 0): X now points along Y.
    m.m[0] = (1.0f - 2.0f * (yy + zz)) * s.x;
    m.m[1] = 2.0f * (xy + wz) * s.x;
    m.m[2] = 2.0f * (xz - wy) * s.x;
    m.m[3] = 0.0f;
    m.m[4] = 2.0f * (xy - wz) * s.y;
    m.m[5] = (1.0f - 2.0f * (xx + zz)) * s.y;
    m.m[6] = 2.0f * (yz + wx) * s.y;
    m.m[7] = 0.0f;
    m.m[8] = 2.0f * (xz + wy) * s.z;
    m.m[9] = 2.0f * (yz - wx) * s.z;
    m.m[10] = (1.0f - 2.0f * (xx + yy)) * s.z;
    m.m[11] = 0.0f;
    m.m[12] = t.x;
    m.m[13] = t.y;
    m.m[14] = t.z;
    m.m[15] = 1.0f;
    return m;
}
}  // namespace

void Transform::UpdateCache() const {
    if (!_dirty) {
        return;
    }
    // Local rotations are stored normalised, so products of them stay unit length.
    Matrix4x4 local = LocalMatrix(_localPosition, _localRotation, _localScale);
    if (_parent != nullptr) {
        _localToWorld = _parent->LocalToWorldMatrix() * local;
        _worldRotation = _parent->Rotation() * _localRotation;
    } else {
        _localToWorld = local;
        _worldRotation = _localRotation;
    }
    _dirty = false;
    // The inverse belongs to the previous matrix, so it is marked stale here and left for
    // WorldToLocalMatrix to rebuild.
    _inverseDirty = true;
}

// A dirty transform always has dirty descendants (a child's cache is computed through its
// parent's), so the walk stops at the first dirty one.
void Transform::MarkDirty() {
    // Several changes in a row without a read between them therefore walk the subtree once.
    if (_dirty) {
        return;
    }
    _dirty = true;
    _inverseDirty = true;
    for (Transform* child : _children) {
        child->MarkDirty();
    }
}

void Transform::LookAt(Vector3 target, Vector3 worldUp) {
    Vector3 direction = target - Position();
    // The limit is on the squared length, so a target closer than 1e-6 units gives no usable
    // direction and the rotation stays as it is.
    if (direction.SqrMagnitude() < 1e-12f) {
        return;
    }
    SetRotation(Quaternion::LookRotation(direction, worldUp));
}

void Transform::Rotate(Vector3 eulerDegrees, Space relativeTo) {
    Quaternion turn = Quaternion::Euler(eulerDegrees);
    // Order decides the axes: a turn multiplied on the right is about the transform's own axes,
    // one on the left about the world's.
    if (relativeTo == Space::Self) {
        SetLocalRotation(_localRotation * turn);
    } else {
        SetRotation(turn * Rotation());
    }
}

void Transform::Rotate(Vector3 axis, float degrees, Space relativeTo) {
    if (relativeTo == Space::Self) {
        SetLocalRotation(_localRotation * Quaternion::AngleAxis(degrees, axis));
    } else {
        SetRotation(Quaternion::AngleAxis(degrees, axis) * Rotation());
    }
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float degrees) {
    Quaternion turn = Quaternion::AngleAxis(degrees, axis);
    // The offset from the point is turned and added back. Turning (2, 0, 0) by 180 degrees about Y
    // around (1, 0, 0) takes the offset (1, 0, 0) to (-1, 0, 0) and the position to the origin.
    SetPosition(point + turn * (Position() - point));
    SetRotation(turn * Rotation());
}

void Transform::Translate(Vector3 translation, Space relativeTo) {
    SetPosition(Position() +
                (relativeTo == Space::Self ? TransformDirection(translation) : translation));
}

Transform& Transform::Root() {
    Transform* t = this;
    while (t->_parent != nullptr) {
        t = t->_parent;
    }
    return *t;
}

bool Transform::IsChildOf(const Transform& ancestor) const {
    // The walk starts at this transform, so it counts as a child of itself. SetParent relies on
    // that to refuse making a transform its own parent.
    for (const Transform* t = this; t != nullptr; t = t->_parent) {
        if (t == &ancestor) {
            return true;
        }
    }
    return false;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= ChildCount()) {
        throw std::out_of_range("Transform::GetChild: index " + std::to_string(index) + " of '" +
                                Name() + "' with " + std::to_string(ChildCount()) + " children");
    }
    return _children[static_cast<size_t>(index)];
}

int Transform::GetSiblingIndex() const {
    const auto& siblings =
        _parent != nullptr ? _parent->_children : GetGameObject().GetScene()._roots;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    // A transform missing from its list also reports 0, the same as a first sibling.
    return it != siblings.end() ? static_cast<int>(it - siblings.begin()) : 0;
}

void Transform::SetSiblingIndex(int index) {
    auto& siblings = _parent != nullptr ? _parent->_children : GetGameObject().GetScene()._roots;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it == siblings.end()) {
        return;
    }
    siblings.erase(it);
    // The index applies after the removal, so it is the final position: moving A to 2 in A B C D
    // gives B C A D. Negative values go first and values past the end go last.
    size_t at = static_cast<size_t>(std::clamp(index, 0, static_cast<int>(siblings.size())));
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), this);
}

void Transform::SetAsLastSibling() {
    const auto& siblings =
        _parent != nullptr ? _parent->_children : GetGameObject().GetScene()._roots;
    // The count still includes this transform, so with four siblings the index is 3, the last
    // place once it has been taken out.
    SetSiblingIndex(static_cast<int>(siblings.size()) - 1);
}

// Each round matches one path segment against the direct children of the current transform, and
// the first child with that name wins. "Body/Arm" finds Body here, then Arm under Body; a failed
// segment ends the search with null. A trailing slash adds an empty last segment, which matches
// just a child whose name is empty.
Transform* Transform::Find(const std::string& nameOrPath) const {
    const Transform* current = this;
    size_t start = 0;
    while (current != nullptr && start <= nameOrPath.size()) {
        size_t slash = nameOrPath.find('/', start);
        std::string segment = nameOrPath.substr(
            start, slash == std::string::npos ? std::string::npos : slash - start);
        const Transform* next = nullptr;
        for (Transform* child : current->_children) {
            if (child->GetGameObject().Name() == segment) {
                next = child;
                break;
            }
        }
        current = next;
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return const_cast<Transform*>(current == this ? nullptr : current);
}

void Transform::Attach(Transform* parent, int siblingIndex) {
    _parent = parent;
    // With a null parent the list is that of the object's current scene, so the scene must be set
    // before this call. Attach does not mark the cache dirty; that is left to the caller.
    auto& siblings = parent != nullptr ? parent->_children : GetGameObject().GetScene()._roots;
    if (siblingIndex < 0 || siblingIndex >= static_cast<int>(siblings.size())) {
        siblings.push_back(this);
    } else {
        siblings.insert(siblings.begin() + siblingIndex, this);
    }
}

void Transform::Detach() {
    auto& siblings = _parent != nullptr ? _parent->_children : GetGameObject().GetScene()._roots;
    std::erase(siblings, this);
    _parent = nullptr;
}

// Every refusal comes before the first change, so a rejected call leaves the hierarchy as it was.
// A null parent makes the object a root of the scene it is already in.
void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    GameObject& self = GetGameObject();
    if (parent == _parent) {
        return;
    }
    if (self._destroying || self._destroyed) {
        Log::Error("[Transform] Cannot re-parent '{}': it is being destroyed", self.Name());
        return;
    }
    if (parent != nullptr) {
        GameObject& parentObject = parent->GetGameObject();
        if (parent->IsChildOf(*this)) {
            Log::Error(
                "[Transform] Cannot make '{}' a child of '{}': that is inside its own hierarchy",
                self.Name(), parentObject.Name());
            return;
        }
        if (&parentObject.GetWorld() != &self.GetWorld()) {
            Log::Error(
                "[Transform] Cannot make '{}' a child of '{}': they belong to different worlds",
                self.Name(), parentObject.Name());
            return;
        }
        if (parentObject._destroying || parentObject._destroyed) {
            Log::Error(
                "[Transform] Cannot make '{}' a child of '{}': the parent is being destroyed",
                self.Name(), parentObject.Name());
            return;
        }
    }

    // These are copies taken while the old parent is still linked, because the world values are
    // derived through it.
    Vector3 worldPosition = Position();
    Quaternion worldRotation = Rotation();
    Matrix4x4 worldMatrix = LocalToWorldMatrix();
    Vector3 worldScale = LossyScale();

    // Detach finds a root's list through the object's current scene, so it must run before
    // MoveToScene; afterwards it would search the wrong list.
    Detach();
    Scene& targetScene = parent != nullptr ? parent->GetGameObject().GetScene() : self.GetScene();
    if (&targetScene != &self.GetScene()) {
        self.GetWorld().MoveToScene(self, targetScene);
    }
    Attach(parent, -1);

    if (worldPositionStays) {
        if (parent != nullptr) {
            // Under an unrotated parent at (10, 0, 0) with scale 2, an object at world (14, 0, 0)
            // with scale 1 gets local position (2, 0, 0) and local scale 0.5.
            _localPosition = parent->InverseTransformPoint(worldPosition);
            _localRotation =
                Quaternion::Normalize(Quaternion::Inverse(parent->Rotation()) * worldRotation);
            // The local scale that best reproduces the old world matrix under the new parent: the
            // diagonal of R_local^-1 * P^-1 * W (exact unless the parent's scale would skew it).
            Matrix4x4 scale = Matrix4x4::Rotate(Quaternion::Inverse(_localRotation)) *
                              parent->WorldToLocalMatrix() * worldMatrix;
            _localScale = {scale(0, 0), scale(1, 1), scale(2, 2)};
        } else {
            // Without a parent, local and world space are the same, so the saved values are used
            // directly.
            _localPosition = worldPosition;
            _localRotation = worldRotation;
            _localScale = worldScale;
        }
    }
    // This is needed even when the local values were left alone: the cached world matrices here
    // and in the descendants were computed through the old parent.
    MarkDirty();
    self.RefreshActive();
    self.GetWorld().ReleaseIfIdle();
}

}  // namespace engine
