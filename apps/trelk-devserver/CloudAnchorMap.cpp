/*
 * Decides from camera poses whether an anchor was seen well enough to host or to resolve. Both
 * decisions use a distance limit and the angle between the line of sight and the direction to the
 * anchor; hosting also requires a number of viewpoints and a spread of headings. Poses and anchor
 * must be in the same space.
 */
#include "apps/trelk-devserver/CloudAnchorMap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace trelk::devserver {

namespace {

// The angle, degrees, between the line of sight of `viewpoint` and the direction to `point`.
float OffAxisDegrees(const RoomPose& viewpoint, engine::Vector3 point) {
    const engine::Vector3 toPoint = point - viewpoint.Position;
    // A camera standing on the point, closer than 0.1 mm, has no direction to it. Zero degrees
    // counts it as looking straight at the point.
    if (toPoint.SqrMagnitude() < 1e-8f) {
        return 0.0f;
    }
    return engine::Vector3::Angle(viewpoint.Rotation * engine::Vector3::Forward(), toPoint);
}

}  // namespace

bool SeesSurroundings(const RoomPose& viewpoint, engine::Vector3 anchor, const MapRules& rules) {
    return engine::Vector3::Distance(viewpoint.Position, anchor) <= rules.MaxDistance &&
           OffAxisDegrees(viewpoint, anchor) <= rules.SurroundingsConeDegrees;
}

float HeadingSpreadDegrees(const std::vector<RoomPose>& viewpoints, engine::Vector3 anchor,
                           const MapRules& rules) {
    std::vector<float> headings;
    for (const RoomPose& viewpoint : viewpoints) {
        const engine::Vector3 forward = viewpoint.Rotation * engine::Vector3::Forward();
        if (!SeesSurroundings(viewpoint, anchor, rules) || std::abs(forward.y) > 0.985f) {
            continue;
        }
        headings.push_back(std::atan2(forward.x, forward.z) * 180.0f / std::numbers::pi_v<float>);
    }
    if (headings.size() < 2) {
        return 0.0f;
    }
    std::sort(headings.begin(), headings.end());
    // The arc is the circle less its widest gap between neighbouring headings.
    float widestGap = headings.front() + 360.0f - headings.back();
    for (size_t i = 1; i < headings.size(); ++i) {
        widestGap = std::max(widestGap, headings[i] - headings[i - 1]);
    }
    return 360.0f - widestGap;
}

bool IsGoodEnoughForHosting(const std::vector<RoomPose>& viewpoints, engine::Vector3 anchor,
                            const MapRules& rules) {
    const auto counting = std::count_if(viewpoints.begin(), viewpoints.end(), [&](const auto& v) {
        return SeesSurroundings(v, anchor, rules);
    });
    // Both limits include their own value. With the default rules, ten viewpoints that all face
    // the same way still fail, because their spread is 0 and 50 is needed.
    return counting >= rules.MinViewpoints &&
           HeadingSpreadDegrees(viewpoints, anchor, rules) >= rules.MinSpreadDegrees;
}

bool LooksAtAnchor(const std::vector<RoomPose>& viewpoints, engine::Vector3 anchor,
                   const MapRules& rules) {
    return std::any_of(viewpoints.begin(), viewpoints.end(), [&](const RoomPose& viewpoint) {
        return engine::Vector3::Distance(viewpoint.Position, anchor) <= rules.MaxDistance &&
               OffAxisDegrees(viewpoint, anchor) <= rules.ResolveConeDegrees;
    });
}

}  // namespace trelk::devserver
