#pragma once
// The device under the AR session framework: a phone's AR runtime (ARCore on a phone, the
// simulated phone on this desktop). The framework's components (ArSession and the managers) are
// the only callers; the module never talks to a device.
//
// What the framework may assume:
// - Main thread only. `Update` advances the device by one camera frame; everything read after it
//   (camera pose, image, planes, points, anchors, states) describes that frame and stays as it is
//   until the next `Update` or `Reset`.
// - Poses are in session space: the space whose origin is where the device stood when its session
//   (re)started, with +Y against gravity. It never moves while the session runs.
// - Trackable ids are unique within a device's life and never reused, also across resets.
// - A device never throws from these calls; a request it cannot meet is refused through the result
//   (an empty optional, false).
// - Determinism is the device's promise: the same inputs (world, camera poses, frame deltas,
//   requests) give the same frames.

#include "engine/base/math.h"
#include "platform/ar/ArTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace engine {
class Texture;
}

namespace platform {

// A plane as the device reports it.
struct ArDevicePlane {
    TrackableId id;
    // The plane's centre; its local +Y is the plane normal, its local XZ the plane.
    Pose pose;
    PlaneAlignment alignment = PlaneAlignment::None;
    // The outline in the plane's local XZ coordinates (x, z), convex, counter-clockwise when seen
    // from the normal's side; at least three points.
    std::vector<engine::Vector2> boundary;
    TrackingState trackingState = TrackingState::Tracking;
};

struct ArDeviceFeaturePoint {
    uint64_t id = 0;
    engine::Vector3 position;  // session space
    float confidence = 1.0f;   // 0..1
};

// One hit of a device raycast, in session space.
struct ArDeviceHit {
    Pose pose;
    float distance = 0.0f;  // metres from the ray's origin
    TrackableType hitType = TrackableType::None;
    // The plane hit, or the point cloud's id for feature points.
    TrackableId trackableId;
};

// What changed in the plane list with the last Update.
struct ArPlaneChanges {
    std::vector<TrackableId> added;
    std::vector<TrackableId> updated;
    std::vector<TrackableId> removed;
    [[nodiscard]] bool Empty() const { return added.empty() && updated.empty() && removed.empty(); }
};

class IArDevice {
public:
    virtual ~IArDevice() = default;

    // Drops every plane, point and anchor and starts a new session (a new session space at the
    // camera's present pose). The next frames are initialising again.
    virtual void Reset() = 0;
    // Advances by one camera frame taken `deltaSeconds` after the previous one.
    virtual void Update(float deltaSeconds) = 0;
    // Counts resets; managers drop their trackables when it changes.
    [[nodiscard]] virtual uint64_t SessionNumber() const = 0;

    [[nodiscard]] virtual ArSessionState SessionState() const = 0;
    [[nodiscard]] virtual TrackingState CameraTrackingState() const = 0;
    // The camera's pose in session space; the last tracked one while tracking is lost.
    [[nodiscard]] virtual Pose CameraPose() const = 0;
    // Vertical field of view in degrees and clip planes in metres of the camera image.
    [[nodiscard]] virtual float VerticalFieldOfView() const = 0;
    [[nodiscard]] virtual float NearClipPlane() const = 0;
    [[nodiscard]] virtual float FarClipPlane() const = 0;
    // The camera image of this frame as a GPU texture (rows bottom-up); null before the first
    // frame or when the device has none. It keeps its identity from frame to frame.
    [[nodiscard]] virtual std::shared_ptr<engine::Texture> CameraImage() const = 0;

    // Detection requests, applied from the next Update.
    virtual void SetPlaneDetectionEnabled(bool enabled) = 0;
    virtual void SetFeaturePointsEnabled(bool enabled) = 0;

    [[nodiscard]] virtual const std::vector<ArDevicePlane>& Planes() const = 0;
    [[nodiscard]] virtual const ArPlaneChanges& PlaneChanges() const = 0;
    // The points seen in this frame (empty while feature points are off or tracking is lost).
    [[nodiscard]] virtual const std::vector<ArDeviceFeaturePoint>& FeaturePoints() const = 0;
    // The one point cloud's id (stable within a session).
    [[nodiscard]] virtual TrackableId PointCloudId() const = 0;
    // True when the point list changed with the last Update.
    [[nodiscard]] virtual bool FeaturePointsChanged() const = 0;

    // Hits of a session-space ray (unit direction) against what the device knows, nearest first.
    // Nothing hits while the camera is not tracking. Returns whether anything was hit; `hits` is
    // replaced.
    virtual bool Raycast(const engine::Ray& ray, TrackableType types,
                         std::vector<ArDeviceHit>& hits) = 0;

    // A new anchor at a session pose, attached to a plane when `plane` is valid; empty when the
    // device refuses (not tracking, an unknown plane).
    [[nodiscard]] virtual std::optional<TrackableId> AddAnchor(const Pose& pose,
                                                               TrackableId plane) = 0;
    virtual bool RemoveAnchor(TrackableId anchor) = 0;
    // The anchor's pose and state in this frame; empty for an unknown anchor.
    [[nodiscard]] virtual std::optional<Pose> AnchorPose(TrackableId anchor) const = 0;
    [[nodiscard]] virtual TrackingState AnchorTrackingState(TrackableId anchor) const = 0;

    [[nodiscard]] virtual OcclusionSupport GetOcclusionSupport() const = 0;
    virtual void RequestOcclusion(const ArOcclusionRequest& request) = 0;
    // What is running: each requested mode the device supports, else Disabled.
    [[nodiscard]] virtual ArOcclusionRequest CurrentOcclusion() const = 0;
};

}  // namespace platform
