#pragma once
// The cloud anchor service as the module reaches it: hosting a local anchor as a cloud anchor
// (an id that any phone can resolve for a number of days) and resolving an id back into a pose in
// this phone's session. A phone build implements it over its AR runtime's cloud anchor API; the
// desktop build talks to the cloud anchor service of trelk-devserver (DesktopCloudAnchorClient).
// The implementation is a platform component placed among the AR session's objects, which the
// AR scenes' wiring finds and binds.
//
// What the module may assume:
// - Main thread only. Both calls return at once with a new cloud anchor object (ArCloudAnchor,
//   a scene object under the session origin) in state TaskInProgress, or null when the client
//   refuses the request: no session, service or device it can work with, a local anchor it
//   cannot use (not yet known to the session, session not tracking), an empty id.
//   HostCloudAnchor throws std::invalid_argument for a lifetime outside 1 to MaxLifetimeDays.
// - The object's state changes only between the module's frame steps (the client advances it in
//   its own per-frame step, never inside these calls). It leaves TaskInProgress once, for Success
//   or a failure state, and then never changes. On Success the object's transform is the cloud
//   anchor's pose and, for hosting, CloudAnchorId is the new id.
// - Nothing blocks a frame: requests to the service run on the client's worker, one at a time per
//   object and at most one started per frame, and their answers are applied on the main thread.
//   Nothing has a time limit: an operation the service never answers stays TaskInProgress.
// - Service and network failures end as failure states of the object, never as exceptions.
// - Objects stay in the scene after their operation; destroying one abandons its operation.
// - Map data: a phone's AR runtime builds its map of the surroundings from the camera frames by
//   itself, and hosting and resolving use what it saw in the last seconds. AddMapViewpoint is the
//   seam through which a mapping sweep may tell a client that keeps no map of its own where the
//   camera looked from; a client that maps by itself may ignore it.

#include "platform/ar/ArTypes.h"

#include <string>

namespace platform {

class ArAnchor;
class ArAnchorManager;
class ArCloudAnchor;

class ICloudAnchorClient {
public:
    static constexpr int MaxLifetimeDays = 365;

    virtual ~ICloudAnchorClient() = default;

    // Hosts `anchor` (an anchor of `anchorManager`'s session) for `lifetimeDays` days.
    [[nodiscard]] virtual ArCloudAnchor* HostCloudAnchor(ArAnchorManager& anchorManager,
                                                         ArAnchor& anchor, int lifetimeDays) = 0;
    // Resolves `cloudAnchorId` in `anchorManager`'s session.
    [[nodiscard]] virtual ArCloudAnchor* ResolveCloudAnchorId(ArAnchorManager& anchorManager,
                                                              const std::string& cloudAnchorId) = 0;
    // The camera looked at the surroundings from this session pose, now.
    virtual void AddMapViewpoint(const Pose& cameraSessionPose) = 0;
};

}  // namespace platform
