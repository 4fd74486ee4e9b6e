#pragma once
// How the cloud anchor service judges what a phone has seen, from the camera poses (viewpoints,
// room space) it uploads. A viewpoint sees an anchor's surroundings when it stands near enough
// to the anchor and the anchor lies within a wide cone around its line of sight. Hosting needs
// enough such viewpoints whose lines of sight, seen from above, spread over a wide enough arc:
// the photosphere sweep, which turns the camera from the content to either side, gives about
// 75 degrees, a phone held still nearly none. Resolving needs one viewpoint that looks at the
// anchor itself (within a narrower cone). Pure functions of their inputs.

#include "engine/base/math.h"

#include <vector>

namespace trelk::devserver {

struct RoomPose {
    engine::Vector3 Position;
    engine::Quaternion Rotation = engine::Quaternion::Identity();

    // `local` expressed in the space this pose is given in.
    [[nodiscard]] RoomPose Transform(const RoomPose& local) const {
        return {Position + Rotation * local.Position, Rotation * local.Rotation};
    }
    // `other` expressed in this pose's frame.
    [[nodiscard]] RoomPose InverseTransform(const RoomPose& other) const {
        const engine::Quaternion inverse = engine::Quaternion::Inverse(Rotation);
        return {inverse * (other.Position - Position), inverse * other.Rotation};
    }
};

struct MapRules {
    // Metres from the anchor a viewpoint may stand and still count.
    float MaxDistance = 6.0f;
    // Degrees between the line of sight and the direction to the anchor within which the
    // anchor's surroundings are in the picture.
    float SurroundingsConeDegrees = 60.0f;
    // Hosting: the arc, degrees, the counting viewpoints' headings must span at least.
    float MinSpreadDegrees = 50.0f;
    // Hosting: how many viewpoints must count.
    int MinViewpoints = 10;
    // Resolving: degrees from the line of sight within which the anchor must lie.
    float ResolveConeDegrees = 35.0f;
};

// Whether `viewpoint` has the surroundings of an anchor at `anchor` in view.
[[nodiscard]] bool SeesSurroundings(const RoomPose& viewpoint, engine::Vector3 anchor,
                                    const MapRules& rules);
// The smallest arc, degrees, holding the headings of the viewpoints that see the surroundings
// (lines of sight within 10 degrees of vertical have no heading and are left out).
[[nodiscard]] float HeadingSpreadDegrees(const std::vector<RoomPose>& viewpoints,
                                         engine::Vector3 anchor, const MapRules& rules);
[[nodiscard]] bool IsGoodEnoughForHosting(const std::vector<RoomPose>& viewpoints,
                                          engine::Vector3 anchor, const MapRules& rules);
[[nodiscard]] bool LooksAtAnchor(const std::vector<RoomPose>& viewpoints, engine::Vector3 anchor,
                                 const MapRules& rules);

}  // namespace trelk::devserver
