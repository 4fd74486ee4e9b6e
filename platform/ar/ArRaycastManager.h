#pragma once
// Hit tests from a screen point against what the session has found: detected planes (inside
// their outline, their bounds or their infinite extension) and feature points. The ray runs from
// the session origin's camera through the point. Main thread only.

#include "engine/base/math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "platform/ar/ArTypes.h"

#include <vector>

namespace platform {

class ArTrackable;

// One hit, in world space. A default hit is all zero: no pose, no distance, no trackable.
struct ArRaycastHit {
    Pose pose;
    // Metres from the camera.
    float distance = 0.0f;
    TrackableType hitType = TrackableType::None;
    TrackableId trackableId;
    // The plane (an ArPlane) or the point cloud hit; empty when it is gone.
    engine::Handle<ArTrackable> trackable;

    [[nodiscard]] static ArRaycastHit Zero() {
        ArRaycastHit hit;
        hit.pose.rotation = engine::Quaternion(0, 0, 0, 0);
        return hit;
    }
};

class ArRaycastManager final : public engine::Component {
public:
    ArRaycastManager() = default;

    // Replaces `hits` with the hits nearest first; false (and no hits) when nothing is hit, when
    // there is no session, device or camera, or while the camera is not tracking.
    bool Raycast(engine::Vector2 screenPoint, std::vector<ArRaycastHit>& hits,
                 TrackableType types = TrackableType::All);
    // The same for a world-space ray.
    bool Raycast(const engine::Ray& worldRay, std::vector<ArRaycastHit>& hits,
                 TrackableType types = TrackableType::All);
};

}  // namespace platform
