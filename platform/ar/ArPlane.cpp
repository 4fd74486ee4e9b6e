/*
 * Holds a plane's outline and answers geometric questions about it; centre and normal are read
 * from the transform, so they follow it without being stored.
 */
#include "platform/ar/ArPlane.h"

#include "engine/scene/Transform.h"

#include <algorithm>

namespace platform {

bool ConvexPolygonContains(const std::vector<engine::Vector2>& polygon, engine::Vector2 point) {
    if (polygon.size() < 3) {
        return false;
    }
    // Inside a convex outline the point lies on the same side of every edge.
    bool anyPositive = false;
    bool anyNegative = false;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const engine::Vector2 a = polygon[i];
        const engine::Vector2 b = polygon[(i + 1) % polygon.size()];
        // The sign tells the side of the edge. For the square (0,0), (2,0), (2,2), (0,2) and the
        // point (3,1), the first edge gives 2 and the second -2, so the point is outside. A point
        // on an edge gives 0 and sets neither flag.
        const float cross = (b.x - a.x) * (point.y - a.y) - (b.y - a.y) * (point.x - a.x);
        anyPositive = anyPositive || cross > 0.0f;
        anyNegative = anyNegative || cross < 0.0f;
        if (anyPositive && anyNegative) {
            return false;
        }
    }
    return true;
}

engine::Vector3 ArPlane::Center() const {
    return GetTransform().Position();
}

engine::Vector3 ArPlane::Normal() const {
    return GetTransform().Up();
}

bool ArPlane::ContainsLocal(engine::Vector2 point) const {
    return ConvexPolygonContains(_boundary, point);
}

void ArPlane::SetBoundary(std::vector<engine::Vector2> boundary) {
    _boundary = std::move(boundary);
    // Goes up even when the new points equal the old ones.
    ++_boundaryVersion;
    engine::Vector2 low(0, 0);
    engine::Vector2 high(0, 0);
    // An empty outline has no front element; its extents become zero.
    if (!_boundary.empty()) {
        low = high = _boundary.front();
        for (const auto& p : _boundary) {
            low = {std::min(low.x, p.x), std::min(low.y, p.y)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y)};
        }
    }
    _extents = {std::max(std::abs(low.x), std::abs(high.x)),
                std::max(std::abs(low.y), std::abs(high.y))};
}

}  // namespace platform
