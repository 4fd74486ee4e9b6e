/*
 * Turns anchors, pivot, size delta and anchored position into the Transform's local position.
 * Refresh does the work: it brings the parents up to date through ParentRect, absorbs moves made
 * directly on the Transform, and writes the new position. Setters call Refresh, change their
 * field, then call Changed, which refreshes this rectangle and its descendants. Getters refresh
 * first too, so even const methods may write to the Transform. The remaining queries convert the
 * resulting rectangle between local, world, canvas and screen space.
 */
#include "engine/ui/RectTransform.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

RectTransform& RequireRectTransform(GameObject& object) {
    if (auto rect = object.GetComponent<RectTransform>()) {
        return *rect;
    }
    return *object.AddComponent<RectTransform>();
}

RectTransform::RectTransform() {
    // Records the starting position as already seen, so the first Refresh does not mistake it for
    // an outside move.
    _lastWritten = GetTransform().LocalPosition();
    _anchoredPosition = _lastWritten.XY();
    if (auto owner = GetComponent<Canvas>()) {
        _drivenBy = owner;
    }
}

Rect RectTransform::ParentRect() const {
    if (RectTransform* parent = ParentRectTransform()) {
        return parent->GetRect();
    }
    return {};
}

Rect RectTransform::Refresh() const {
    Transform& t = GetTransform();
    const Vector3 current = t.LocalPosition();
    if (current != _lastWritten) {
        // Someone moved the Transform itself: the rectangle follows.
        _anchoredPosition += (current - _lastWritten).XY();
        _lastWritten = current;
    }
    if (Canvas* owner = _drivenBy.Get()) {
        // When DriveRoot returns true, the anchor calculation below is skipped for this rectangle.
        if (owner->IsRootCanvas() && owner->DriveRoot(const_cast<RectTransform&>(*this))) {
            return ParentRect();
        }
    }
    const Rect parent = ParentRect();
    const Vector2 minCorner(parent.x + _anchorMin.x * parent.width,
                            parent.y + _anchorMin.y * parent.height);
    const Vector2 maxCorner(parent.x + _anchorMax.x * parent.width,
                            parent.y + _anchorMax.y * parent.height);
    // The point that the anchored position is measured from lies between the anchor corners, at
    // the pivot's fraction. For a parent spanning x -200 to 200, both anchors at 1 put it at 200,
    // and an anchored x of -10 then gives a local x of 190.
    const Vector2 reference(Mathf::LerpUnclamped(minCorner.x, maxCorner.x, _pivot.x),
                            Mathf::LerpUnclamped(minCorner.y, maxCorner.y, _pivot.y));
    const Vector3 local(reference.x + _anchoredPosition.x, reference.y + _anchoredPosition.y,
                        current.z);
    if (local != current) {
        t.SetLocalPosition(local);
    }
    // Must match what was just written, or the next Refresh would take this write for an outside
    // move and add it to the anchored position.
    _lastWritten = local;
    return parent;
}

void RectTransform::PropagateToChildren() const {
    const Transform& t = GetTransform();
    for (int i = 0; i < t.ChildCount(); ++i) {
        // A child without a RectTransform is passed over together with everything below it.
        if (auto child = t.GetChild(i)->GetGameObject().GetComponent<RectTransform>()) {
            // Parents go before their children, whose positions depend on the parent's rectangle.
            child->Refresh();
            child->PropagateToChildren();
        }
    }
}

void RectTransform::Changed() {
    Refresh();
    PropagateToChildren();
}

void RectTransform::ForceUpdate() {
    Changed();
}

Vector2 RectTransform::AnchoredPosition() const {
    Refresh();
    return _anchoredPosition;
}

void RectTransform::SetAnchorMin(Vector2 anchor) {
    Refresh();
    _anchorMin = anchor;
    Changed();
}

void RectTransform::SetAnchorMax(Vector2 anchor) {
    Refresh();
    _anchorMax = anchor;
    Changed();
}

void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
    Refresh();
    _anchorMin = min;
    _anchorMax = max;
    Changed();
}

void RectTransform::SetPivot(Vector2 pivot) {
    Refresh();
    _pivot = pivot;
    Changed();
}

void RectTransform::SetAnchoredPosition(Vector2 position) {
    // Absorbs any pending outside move first. Without this, the Refresh inside Changed would add
    // that move on top of the new position.
    Refresh();
    _anchoredPosition = position;
    Changed();
}

void RectTransform::SetSizeDelta(Vector2 size) {
    Refresh();
    _sizeDelta = size;
    Changed();
}

Vector2 RectTransform::OffsetMin() const {
    Refresh();
    // The offset of the lower-left corner from the lower-left anchor. A size delta of -20 with
    // pivot 0.5 and position 0 gives 10, an inset of 10 units.
    return _anchoredPosition - Vector2::Scale(_sizeDelta, _pivot);
}

Vector2 RectTransform::OffsetMax() const {
    Refresh();
    return _anchoredPosition + Vector2::Scale(_sizeDelta, Vector2::One() - _pivot);
}

void RectTransform::SetOffsetMin(Vector2 offset) {
    Refresh();
    const Vector2 change = offset - (_anchoredPosition - Vector2::Scale(_sizeDelta, _pivot));
    _sizeDelta -= change;
    // Shifting by the part of the change beyond the pivot keeps the opposite corner still. With
    // size delta 100, pivot 0.5 and position 0, moving the minimum from -50 to -30 gives size
    // delta 80 and position 10, so the maximum stays at 50.
    _anchoredPosition += Vector2::Scale(change, Vector2::One() - _pivot);
    Changed();
}

void RectTransform::SetOffsetMax(Vector2 offset) {
    Refresh();
    const Vector2 change =
        offset - (_anchoredPosition + Vector2::Scale(_sizeDelta, Vector2::One() - _pivot));
    _sizeDelta += change;
    _anchoredPosition += Vector2::Scale(change, _pivot);
    Changed();
}

void RectTransform::SetSizeWithCurrentAnchors(RectAxis axis, float size) {
    Refresh();
    const Rect parent = ParentRect();
    if (axis == RectAxis::Horizontal) {
        // The anchors already contribute their share of the parent: with a parent 400 wide and
        // anchors 0 to 1, a size of 300 needs a delta of -100.
        _sizeDelta.x = size - parent.width * (_anchorMax.x - _anchorMin.x);
    } else {
        _sizeDelta.y = size - parent.height * (_anchorMax.y - _anchorMin.y);
    }
    Changed();
}

Rect RectTransform::GetRect() const {
    const Rect parent = Refresh();
    const Vector2 size(parent.width * (_anchorMax.x - _anchorMin.x) + _sizeDelta.x,
                       parent.height * (_anchorMax.y - _anchorMin.y) + _sizeDelta.y);
    // Coordinates are relative to the pivot: a width of 200 with pivot 0.5 starts at x = -100.
    return {-_pivot.x * size.x, -_pivot.y * size.y, size.x, size.y};
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
    const Rect r = GetRect();
    // Order: bottom-left, top-left, top-right, bottom-right.
    return {Vector3(r.XMin(), r.YMin(), 0.0f), Vector3(r.XMin(), r.YMax(), 0.0f),
            Vector3(r.XMax(), r.YMax(), 0.0f), Vector3(r.XMax(), r.YMin(), 0.0f)};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
    auto corners = GetLocalCorners();
    const Transform& t = GetTransform();
    for (auto& corner : corners) {
        corner = t.TransformPoint(corner);
    }
    return corners;
}

namespace {
Rect Bounds2D(const Vector2* points, size_t count) {
    // Starting from infinities lets the first point set all the bounds; count must be at least 1
    // for a usable result.
    float minX = std::numeric_limits<float>::infinity();
    float minY = minX;
    float maxX = -minX;
    float maxY = -minX;
    for (size_t i = 0; i < count; ++i) {
        minX = std::min(minX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxX = std::max(maxX, points[i].x);
        maxY = std::max(maxY, points[i].y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}
}  // namespace

Rect RectTransform::GetCanvasRect() const {
    Canvas* root = RootCanvas();
    if (root == nullptr) {
        return {};
    }
    const RectTransform& rootRect = root->GetRectTransform();
    const Rect canvasRect = rootRect.GetRect();
    const auto world = GetWorldCorners();
    Vector2 points[4];
    for (int i = 0; i < 4; ++i) {
        const Vector3 local = rootRect.GetTransform().InverseTransformPoint(world[i]);
        // Moves the origin from the canvas pivot to its lower-left corner: with a canvas x of
        // -400, a local x of 100 becomes 500.
        points[i] = Vector2(local.x - canvasRect.x, local.y - canvasRect.y);
    }
    return Bounds2D(points, 4);
}

Rect RectTransform::GetScreenRect() const {
    Canvas* owner = GetCanvas();
    if (owner == nullptr) {
        return {};
    }
    const auto world = GetWorldCorners();
    Vector2 points[4];
    for (int i = 0; i < 4; ++i) {
        const auto screen = owner->WorldToScreenPoint(world[i]);
        // One corner that cannot be projected voids the whole result, since bounds from the others
        // would mislead.
        if (!screen) {
            return {};
        }
        points[i] = *screen;
    }
    return Bounds2D(points, 4);
}

// Casts a ray through the screen point and intersects it with the rectangle's plane. The result is
// relative to the pivot, like GetRect, and may lie outside the rectangle.
std::optional<Vector2> RectTransform::ScreenPointToLocalPoint(Vector2 screenPoint) const {
    Canvas* owner = GetCanvas();
    if (owner == nullptr) {
        return std::nullopt;
    }
    const auto ray = owner->ScreenPointToRay(screenPoint);
    if (!ray) {
        return std::nullopt;
    }
    Refresh();
    const Transform& t = GetTransform();
    const Vector3 scale = t.LossyScale();
    if (std::abs(scale.x) < 1e-6f || std::abs(scale.y) < 1e-6f) {
        return std::nullopt;  // collapsed: nothing can be hit
    }
    const Vector3 normal = t.Forward();
    const float facing = Vector3::Dot(ray->direction, normal);
    // The ray runs almost parallel to the plane, and dividing by this value would give a
    // meaningless distance.
    if (std::abs(facing) < 1e-6f) {
        return std::nullopt;
    }
    const float distance = Vector3::Dot(t.Position() - ray->origin, normal) / facing;
    // The plane lies behind the ray's origin.
    if (distance < 0.0f) {
        return std::nullopt;
    }
    const Vector3 local = t.InverseTransformPoint(ray->GetPoint(distance));
    return local.XY();
}

bool RectTransform::ContainsScreenPoint(Vector2 screenPoint) const {
    const auto local = ScreenPointToLocalPoint(screenPoint);
    if (!local) {
        return false;
    }
    const Rect r = GetRect();
    // Points exactly on an edge count as inside.
    return local->x >= r.XMin() && local->x <= r.XMax() && local->y >= r.YMin() &&
           local->y <= r.YMax();
}

RectTransform* RectTransform::ParentRectTransform() const {
    Transform* parent = GetTransform().Parent();
    if (parent == nullptr) {
        return nullptr;
    }
    // Only the direct parent is considered, so a plain Transform in between cuts the rectangle off
    // from those higher up.
    return parent->GetGameObject().GetComponent<RectTransform>().Get();
}

Canvas* RectTransform::GetCanvas() const {
    // Starts at this object, so a canvas on it wins over those above.
    for (const Transform* t = &GetTransform(); t != nullptr; t = t->Parent()) {
        if (auto found = t->GetGameObject().GetComponent<Canvas>()) {
            return found.Get();
        }
    }
    return nullptr;
}

Canvas* RectTransform::RootCanvas() const {
    Canvas* found = GetCanvas();
    return found != nullptr ? &found->RootCanvas() : nullptr;
}

}  // namespace engine
