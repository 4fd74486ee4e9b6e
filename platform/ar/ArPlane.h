#pragma once
// One detected plane. Its transform is the plane's centre pose under the session origin (local
// +Y is the normal, local XZ the plane); the boundary is the outline in that local XZ plane.
// The plane manager creates, updates and destroys it. Main thread only.

#include "engine/base/math.h"
#include "engine/ui/UiEvent.h"
#include "platform/ar/ArTrackable.h"

#include <cstdint>
#include <vector>

namespace platform {

class ArPlane final : public ArTrackable {
public:
    ArPlane() = default;

    [[nodiscard]] PlaneAlignment Alignment() const { return _alignment; }
    // Local (x, z) points, convex, counter-clockwise seen from above the normal.
    [[nodiscard]] const std::vector<engine::Vector2>& Boundary() const { return _boundary; }
    // Half the size of the boundary's bounding rectangle in local x and z.
    [[nodiscard]] engine::Vector2 Extents() const { return _extents; }
    [[nodiscard]] engine::Vector2 Size() const { return _extents * 2.0f; }
    // World centre and unit normal.
    [[nodiscard]] engine::Vector3 Center() const;
    [[nodiscard]] engine::Vector3 Normal() const;
    // Whether a local (x, z) point lies inside the boundary (edges count).
    [[nodiscard]] bool ContainsLocal(engine::Vector2 point) const;

    // Increases with every change of the boundary, so visualisers rebuild only when needed.
    [[nodiscard]] uint64_t BoundaryVersion() const { return _boundaryVersion; }

    // Raised after the boundary changed (the manager's update).
    engine::UiEvent<ArPlane&> boundaryChanged;

private:
    friend class ArPlaneManager;
    void SetBoundary(std::vector<engine::Vector2> boundary);

    PlaneAlignment _alignment = PlaneAlignment::None;
    std::vector<engine::Vector2> _boundary;
    engine::Vector2 _extents;
    uint64_t _boundaryVersion = 0;
};

// Convex polygon test for local (x, z) outlines (either winding).
[[nodiscard]] bool ConvexPolygonContains(const std::vector<engine::Vector2>& polygon,
                                         engine::Vector2 point);

}  // namespace platform
