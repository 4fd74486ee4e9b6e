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

std::vector<Vector2> Corners(const Rect& r) {
    return {{r.xMin(), r.yMin()}, {r.xMax(), r.yMin()}, {r.xMax(), r.yMax()}, {r.xMin(), r.yMax()}};
}

// Where a ray from the centre at `degrees` leaves the rectangle.
Vector2 EdgePoint(const Rect& r, float degrees) {
    const Vector2 centre = r.center();
    const float radians = degrees * Mathf::Deg2Rad;
    const Vector2 direction(std::cos(radians), std::sin(radians));
    const float halfWidth = r.width * 0.5f;
    const float halfHeight = r.height * 0.5f;
    float reach = std::numeric_limits<float>::infinity();
    if (std::abs(direction.x) > 1e-6f) {
        reach = std::min(reach, halfWidth / std::abs(direction.x));
    }
    if (std::abs(direction.y) > 1e-6f) {
        reach = std::min(reach, halfHeight / std::abs(direction.y));
    }
    Vector2 point = centre + direction * reach;
    // Snap to the edge so that straight sweeps give exact corners and mid-points.
    point.x = std::clamp(point.x, r.xMin(), r.xMax());
    point.y = std::clamp(point.y, r.yMin(), r.yMax());
    if (std::abs(point.x - r.xMin()) < 1e-3f)
        point.x = r.xMin();
    if (std::abs(point.x - r.xMax()) < 1e-3f)
        point.x = r.xMax();
    if (std::abs(point.y - r.yMin()) < 1e-3f)
        point.y = r.yMin();
    if (std::abs(point.y - r.yMax()) < 1e-3f)
        point.y = r.yMax();
    if (std::abs(point.x - centre.x) < 1e-3f)
        point.x = centre.x;
    if (std::abs(point.y - centre.y) < 1e-3f)
        point.y = centre.y;
    return point;
}

}  // namespace

std::vector<Vector2> UiImage::FilledPolygon() const {
    const Rect r = rectTransform().rect();
    if (_type != ImageType::Filled || _fillAmount >= 1.0f) {
        return Corners(r);
    }
    if (_fillAmount <= 0.0f || r.width <= 0.0f || r.height <= 0.0f) {
        return {};
    }
    switch (_fillMethod) {
        case FillMethod::Horizontal: {
            const float width = r.width * _fillAmount;
            const float x =
                _fillOrigin == static_cast<int>(FillOrigin::Right) ? r.xMax() - width : r.xMin();
            return Corners(Rect(x, r.y, width, r.height));
        }
        case FillMethod::Vertical: {
            const float height = r.height * _fillAmount;
            const float y =
                _fillOrigin == static_cast<int>(FillOrigin::Top) ? r.yMax() - height : r.yMin();
            return Corners(Rect(r.x, y, r.width, height));
        }
        case FillMethod::Radial360:
            break;
    }
    // Radial: a fan from the centre, starting at the origin edge's mid-point.
    static constexpr float OriginDegrees[4] = {-90.0f, 0.0f, 90.0f, 180.0f};
    const float start = OriginDegrees[std::clamp(_fillOrigin, 0, 3)];
    const float sweep = 360.0f * _fillAmount;
    const float sense = _fillClockwise ? -1.0f : 1.0f;
    const Vector2 centre = r.center();

    struct Corner {
        float offset;
        Vector2 point;
    };
    std::vector<Corner> corners;
    for (const Vector2& corner : Corners(r)) {
        const Vector2 toCorner = corner - centre;
        const float degrees = std::atan2(toCorner.y, toCorner.x) * Mathf::Rad2Deg;
        const float offset = Mathf::Repeat(sense * (degrees - start), 360.0f);
        if (offset > 0.0f && offset < sweep) {
            corners.push_back({offset, corner});
        }
    }
    std::sort(corners.begin(), corners.end(),
              [](const Corner& a, const Corner& b) { return a.offset < b.offset; });

    std::vector<Vector2> polygon{centre, EdgePoint(r, start)};
    for (const Corner& corner : corners) {
        polygon.push_back(corner.point);
    }
    polygon.push_back(EdgePoint(r, start + sense * sweep));
    return polygon;
}

}  // namespace engine
