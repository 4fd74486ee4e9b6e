/*
 * Holds the picture settings of a UI image and works out which part of a rectangle a partly filled
 * one shows. Setters store a value and call MarkChanged. FilledPolygon cuts a smaller rectangle
 * for edge fills; for radial ones it takes centre, start angle and span from RadialSweep, finds
 * the boundary points with EdgePoint and adds the rectangle corners passed on the way.
 */
#include "engine/ui/UiImage.h"

#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

void UiImage::SetSprite(std::shared_ptr<Sprite> sprite) {
    if (sprite == _sprite) {
        return;
    }
    _sprite = std::move(sprite);
    MarkChanged();
}

void UiImage::SetType(ImageType type) {
    _type = type;
    MarkChanged();
}

void UiImage::SetFillMethod(FillMethod method) {
    _fillMethod = method;
    MarkChanged();
}

void UiImage::SetFillAmount(float amount) {
    // Clamped before the comparison, so setting 1.5 on an image already at 1 counts as no change.
    amount = Mathf::Clamp01(amount);
    if (amount == _fillAmount) {
        return;
    }
    _fillAmount = amount;
    MarkChanged();
}

void UiImage::SetFillOrigin(int origin) {
    _fillOrigin = origin;
    MarkChanged();
}

void UiImage::SetFillClockwise(bool clockwise) {
    _fillClockwise = clockwise;
    MarkChanged();
}

void UiImage::SetPreserveAspect(bool value) {
    _preserveAspect = value;
    MarkChanged();
}

namespace {

// Counter-clockwise from the corner at the minimum x and y.
std::vector<Vector2> Corners(const Rect& r) {
    return {{r.XMin(), r.YMin()}, {r.XMax(), r.YMin()}, {r.XMax(), r.YMax()}, {r.XMin(), r.YMax()}};
}

// Where a ray from `from` (inside or on the rectangle) at `degrees` leaves it.
Vector2 EdgePoint(const Rect& r, Vector2 from, float degrees) {
    const float radians = degrees * Mathf::Deg2Rad;
    const Vector2 direction(std::cos(radians), std::sin(radians));
    // Takes the nearest side the ray is heading for. From (50, 25) in a 100 by 50 rectangle at 0
    // degrees, x gives (100 - 50) / 1 = 50 and y is skipped, so the point is (100, 25). The
    // threshold also matters for a start on a side: from the corner (0, 0) at 90 degrees the
    // cosine is a tiny negative number, and dividing by it would give a reach of 0 instead of 50.
    float reach = std::numeric_limits<float>::infinity();
    if (direction.x > 1e-6f) {
        reach = std::min(reach, (r.XMax() - from.x) / direction.x);
    } else if (direction.x < -1e-6f) {
        reach = std::min(reach, (r.XMin() - from.x) / direction.x);
    }
    if (direction.y > 1e-6f) {
        reach = std::min(reach, (r.YMax() - from.y) / direction.y);
    } else if (direction.y < -1e-6f) {
        reach = std::min(reach, (r.YMin() - from.y) / direction.y);
    }
    Vector2 point = from + direction * reach;
    // Snap to the edges and the centre lines so that straight sweeps give exact corners and
    // mid-points.
    const Vector2 centre = r.Center();
    auto snap = [](float& value, float to) {
        if (std::abs(value - to) < 1e-3f) {
            value = to;
        }
    };
    point.x = std::clamp(point.x, r.XMin(), r.XMax());
    point.y = std::clamp(point.y, r.YMin(), r.YMax());
    snap(point.x, r.XMin());
    snap(point.x, r.XMax());
    snap(point.y, r.YMin());
    snap(point.y, r.YMax());
    snap(point.x, centre.x);
    snap(point.y, centre.y);
    return point;
}

// The span is positive for both directions; FilledPolygon applies the sign.
struct Sweep {
    Vector2 centre;
    float start = 0.0f;  // degrees, counter-clockwise from +x
    float span = 360.0f;
};

// The sweep of a radial fill: its centre, the angle it starts from and the angle it covers when
// full, for the fill's direction.
Sweep RadialSweep(const Rect& r, FillMethod method, int origin, bool clockwise) {
    Sweep sweep;
    switch (method) {
        case FillMethod::Radial90: {
            // Corners, and the counter-clockwise edge leaving each.
            const Vector2 corners[4] = {{r.XMin(), r.YMin()},
                                        {r.XMin(), r.YMax()},
                                        {r.XMax(), r.YMax()},
                                        {r.XMax(), r.YMin()}};
            // Each quarter turn from these angles stays inside the rectangle: the top-left corner
            // starts at 270, pointing down its left side, and ends at 360 along the top.
            static constexpr float From[4] = {0.0f, 270.0f, 180.0f, 90.0f};
            // Origins are plain ints, so the clamp keeps the table index valid.
            const int o = std::clamp(origin, 0, 3);
            sweep = {corners[o], From[o], 90.0f};
            break;
        }
        case FillMethod::Radial180: {
            const Vector2 centre = r.Center();
            const Vector2 middles[4] = {{centre.x, r.YMin()},
                                        {r.XMin(), centre.y},
                                        {centre.x, r.YMax()},
                                        {r.XMax(), centre.y}};
            // Each half turn runs from one end of the origin's edge, through the inside, to the
            // other: 0 to 180 for the bottom, 270 to 450 for the left.
            static constexpr float From[4] = {0.0f, 270.0f, 180.0f, 90.0f};
            const int o = std::clamp(origin, 0, 3);
            sweep = {middles[o], From[o], 180.0f};
            break;
        }
        default: {
            static constexpr float From[4] = {-90.0f, 0.0f, 90.0f, 180.0f};
            sweep = {r.Center(), From[std::clamp(origin, 0, 3)], 360.0f};
            // A full turn starts at the origin edge whichever way it goes.
            return sweep;
        }
    }
    if (clockwise) {
        // A partial sweep starts from the other side of the quarter or half turn.
        sweep.start += sweep.span;
    }
    return sweep;
}

}  // namespace

std::vector<Vector2> UiImage::FilledPolygon() const {
    return FilledPolygon(GetRectTransform().GetRect());
}

std::vector<Vector2> UiImage::FilledPolygon(const Rect& r) const {
    // Full fills return the plain corners whatever the method, so the radial code below only
    // handles amounts strictly between 0 and 1.
    if (_type != ImageType::Filled || _fillAmount >= 1.0f) {
        return Corners(r);
    }
    if (_fillAmount <= 0.0f || r.width <= 0.0f || r.height <= 0.0f) {
        return {};
    }
    switch (_fillMethod) {
        case FillMethod::Horizontal: {
            const float width = r.width * _fillAmount;
            // Growing from the right keeps the right side fixed: x from -50 to 50 at 0.25 gives a
            // width of 25 starting at x = 25.
            const float x =
                _fillOrigin == static_cast<int>(FillOrigin::Right) ? r.XMax() - width : r.XMin();
            return Corners(Rect(x, r.y, width, r.height));
        }
        case FillMethod::Vertical: {
            const float height = r.height * _fillAmount;
            const float y =
                _fillOrigin == static_cast<int>(FillOrigin::Top) ? r.YMax() - height : r.YMin();
            return Corners(Rect(r.x, y, r.width, height));
        }
        default:
            break;
    }
    // Radial: a fan from the sweep's centre, from the start edge through the corners it passes.
    const Sweep s = RadialSweep(r, _fillMethod, _fillOrigin, _fillClockwise);
    const float sweep = s.span * _fillAmount;
    const float sense = _fillClockwise ? -1.0f : 1.0f;

    struct Corner {
        float offset;
        Vector2 point;
    };
    std::vector<Corner> corners;
    for (const Vector2& corner : Corners(r)) {
        const Vector2 toCorner = corner - s.centre;
        if (toCorner.SqrMagnitude() < 1e-8f) {
            continue;  // the corner the sweep turns around
        }
        const float degrees = std::atan2(toCorner.y, toCorner.x) * Mathf::Rad2Deg;
        // Degrees travelled from the start, in the fill's direction, before the corner is reached.
        // For a clockwise full-turn fill from the top (start 90) of a square, the corner at 45
        // degrees has offset 45 and the one at -45 has 135; at amount 0.25 the sweep is 90, so
        // only the first is passed.
        const float offset = Mathf::Repeat(sense * (degrees - s.start), 360.0f);
        // Corners on the start or end ray are left out, because EdgePoint supplies those points
        // and they would appear twice.
        if (offset > 1e-3f && offset < sweep - 1e-3f) {
            corners.push_back({offset, corner});
        }
    }
    // Corners come in a fixed order, but the sweep may begin anywhere and go either way.
    std::sort(corners.begin(), corners.end(),
              [](const Corner& a, const Corner& b) { return a.offset < b.offset; });

    // The points follow the fill's direction, so a clockwise fill winds clockwise. Beyond half a
    // turn the outline is not convex and must be split into triangles from this first point.
    std::vector<Vector2> polygon{s.centre, EdgePoint(r, s.centre, s.start)};
    for (const Corner& corner : corners) {
        polygon.push_back(corner.point);
    }
    polygon.push_back(EdgePoint(r, s.centre, s.start + sense * sweep));
    return polygon;
}

}  // namespace engine
