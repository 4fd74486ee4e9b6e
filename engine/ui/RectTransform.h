#pragma once
// The rectangle of a UI element, laid out inside its parent's rectangle by anchors, a pivot, an
// anchored position and a size delta, with the rules of common engines:
//   - the anchors are fractions of the parent's rectangle (min = lower-left, max = upper-right);
//   - the element's size is the span between its anchors plus `sizeDelta`;
//   - `anchoredPosition` is where the pivot sits relative to the anchors' reference point
//     (the point between the anchors chosen by the pivot).
// It sits beside the object's Transform and keeps the Transform's local position in step: the
// rectangle decides x and y, the Transform keeps z, rotation and scale. Moving the Transform
// directly (a position tween, SetParent keeping the world position) moves the anchored position
// by the same amount, as a UI rectangle does in common engines.
//
// Units are canvas units; a screen-space canvas maps them to pixels by its scale factor, with the
// screen's origin at the bottom-left. An element without a parent rectangle lays out against an
// empty rectangle at its parent's origin. The root rectangle of a screen-space canvas is driven by
// the canvas (it covers the screen).
//
// Layout is computed when asked (every query brings the element up to date with its parents) and
// pushed to the descendants when a property changes.

#include "engine/base/math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/ui/Fwd.h"

#include <array>
#include <optional>

namespace engine {

enum class RectAxis { Horizontal, Vertical };

class RectTransform final : public Component {
public:
    RectTransform();

    [[nodiscard]] Vector2 AnchorMin() const { return _anchorMin; }
    [[nodiscard]] Vector2 AnchorMax() const { return _anchorMax; }
    [[nodiscard]] Vector2 Pivot() const { return _pivot; }
    [[nodiscard]] Vector2 AnchoredPosition() const;
    [[nodiscard]] Vector2 SizeDelta() const { return _sizeDelta; }
    void SetAnchorMin(Vector2 anchor);
    void SetAnchorMax(Vector2 anchor);
    void SetAnchors(Vector2 min, Vector2 max);
    void SetPivot(Vector2 pivot);
    void SetAnchoredPosition(Vector2 position);
    void SetSizeDelta(Vector2 size);
    // The lower-left and upper-right corners relative to the anchors' corners.
    [[nodiscard]] Vector2 OffsetMin() const;
    [[nodiscard]] Vector2 OffsetMax() const;
    void SetOffsetMin(Vector2 offset);
    void SetOffsetMax(Vector2 offset);
    // Sets the size along one axis, keeping the anchors.
    void SetSizeWithCurrentAnchors(RectAxis axis, float size);

    // The rectangle in the element's own space, relative to its pivot.
    [[nodiscard]] Rect GetRect() const;
    [[nodiscard]] Vector2 Size() const { return GetRect().Size(); }
    // Lower-left, upper-left, upper-right, lower-right.
    [[nodiscard]] std::array<Vector3, 4> GetLocalCorners() const;
    [[nodiscard]] std::array<Vector3, 4> GetWorldCorners() const;
    // The bounds of the element in its root canvas's units, origin at the canvas's lower-left
    // corner. Empty outside a canvas.
    [[nodiscard]] Rect GetCanvasRect() const;
    // The bounds in screen pixels (origin bottom-left). For a world-space canvas this needs the
    // canvas's camera; empty without one.
    [[nodiscard]] Rect GetScreenRect() const;

    // Where a screen point falls on the element's plane, in its own space (relative to the pivot).
    // Empty when the canvas cannot see the point (no camera, the plane seen edge-on, a scale of 0).
    [[nodiscard]] std::optional<Vector2> ScreenPointToLocalPoint(Vector2 screenPoint) const;
    [[nodiscard]] bool ContainsScreenPoint(Vector2 screenPoint) const;

    // The parent's rectangle transform, if the parent has one.
    [[nodiscard]] RectTransform* ParentRectTransform() const;
    // The nearest canvas on this object or above it; the outermost one.
    [[nodiscard]] Canvas* GetCanvas() const;
    [[nodiscard]] Canvas* RootCanvas() const;

    // Lays this element and its descendants out again (after changing the hierarchy through the
    // Transform, so that direct Transform reads are current).
    void ForceUpdate();

private:
    friend class Canvas;

    // Brings the element up to date with its parents; returns the parent's rectangle it was laid
    // out in (so that a query walks up the hierarchy once, not twice a level).
    Rect Refresh() const;
    void Changed();
    void PropagateToChildren() const;
    [[nodiscard]] Rect ParentRect() const;

    // Mutable: queries bring the layout up to date (adopting direct Transform moves) before
    // answering.
    mutable Vector2 _anchoredPosition;
    Vector2 _anchorMin{0.5f, 0.5f};
    Vector2 _anchorMax{0.5f, 0.5f};
    Vector2 _pivot{0.5f, 0.5f};
    Vector2 _sizeDelta{100.0f, 100.0f};
    mutable Vector3 _lastWritten;
    Handle<Canvas> _drivenBy;  // the canvas on this object, which may drive the rectangle
};

// The rectangle transform of an object, added when it has none.
RectTransform& RequireRectTransform(GameObject& object);

}  // namespace engine
