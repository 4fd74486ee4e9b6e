#pragma once
// The simulated phone: an IArDevice that stands in a room read from a room file and behaves as
// a phone's AR runtime does.
//
// - The camera moves along a camera path (room poses over time) or is set directly by the
//   runner. Each frame it renders the room from the camera's pose into the camera image (a
//   render texture of the screen's size unless the options give one), so the camera feed is a
//   real picture that holds the room only.
// - Session space starts where the camera stands when the phone starts or is reset, with +Y up
//   and the camera's heading as +Z, as a phone's does; two phones in one room have different
//   session spaces. The device also knows where its session origin lies in the room
//   (SessionOriginInRoom), which only the cloud anchor service and tests may use.
// - Plane detection: each plane of the room is sampled on a grid; a sample counts as observed
//   once it has been in clear view (inside the central part of the picture, near enough, not too
//   grazing, nothing in front of it) for long enough. A plane is reported once enough of it has
//   been observed for long enough and grows with every newly observed part (the convex outline of
//   what was observed, kept within the room's plane). Detection stops updating while it is off
//   and while tracking is not Tracking.
// - Feature points are the room's points in clear view in this frame (at most MaxFeaturePoints).
// - Tracking follows the room's timeline (or the one set here): initialising after start and
//   after each reset, then tracking, limited or lost as the timeline says. While lost the camera
//   pose stays at the last tracked one, raycasts hit nothing and anchors cannot be added; when
//   tracking is found again the session space is the same as before.
// - Deterministic: the same room, options, poses, frame deltas and requests give the same frames
//   (planes, points, hits and camera pictures), whatever the threads; everything runs on the
//   main thread.

#include "platform/ar/IArDevice.h"
#include "platform/ar/simulated/CameraPath.h"
#include "platform/ar/simulated/SimulatedRoom.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace engine {
class RenderTexture;
}

namespace platform {

class RoomGeometry;
class RoomRenderer;

struct SimulatedArDeviceOptions {
    // Camera image size; 0 takes the screen's size at the first frame.
    int ImageWidth = 0;
    int ImageHeight = 0;
    float VerticalFieldOfView = 62.0f;
    float NearClipPlane = 0.05f;
    float FarClipPlane = 60.0f;
    // False skips the camera image (tests of the geometry alone need no GPU).
    bool RenderCameraImage = true;
    // Seconds a session takes to start tracking after a start or reset.
    float InitializingSeconds = 0.5f;
    // The camera's room pose until a path or a pose is given.
    Pose StartPose = {{0.0f, 1.4f, 0.0f}, engine::Quaternion::Identity()};
};

class SimulatedArDevice final : public IArDevice {
public:
    static constexpr size_t MaxFeaturePoints = 400;
    // Plane sampling and what counts as a clear view.
    static constexpr float SampleSpacing = 0.2f;
    static constexpr float ObservationSeconds = 0.25f;
    static constexpr float PlaneDetectionSeconds = 0.5f;
    static constexpr float MinPlaneArea = 0.12f;
    static constexpr float MaxViewDistance = 6.0f;
    static constexpr float MinViewDistance = 0.15f;
    // Cosine of the largest angle between a surface's normal and the line of sight.
    static constexpr float MinFacing = 0.2f;
    // Part of the picture (from the centre) in which surfaces count as seen.
    static constexpr float ViewMargin = 0.85f;

    SimulatedArDevice(SimulatedRoom room, SimulatedArDeviceOptions options = {});
    ~SimulatedArDevice() override;
    SimulatedArDevice(const SimulatedArDevice&) = delete;
    SimulatedArDevice& operator=(const SimulatedArDevice&) = delete;

    // --- driving ---
    // The camera's room pose from the next frame on; stops a path.
    void SetCameraPose(const Pose& roomPose);
    // Plays `path` from its start at the next frame (the path's time 0 is that frame's time).
    void SetCameraPath(CameraPath path);
    [[nodiscard]] const CameraPath& Path() const { return _path; }
    // Replaces the room's tracking timeline (times since the phone started).
    void SetTrackingTimeline(std::vector<TrackingEvent> timeline);

    // --- ground truth (the cloud anchor service and tests only) ---
    [[nodiscard]] const SimulatedRoom& Room() const { return _room; }
    [[nodiscard]] Pose CameraRoomPose() const { return _cameraRoom; }
    [[nodiscard]] Pose SessionOriginInRoom() const { return _origin; }
    [[nodiscard]] Pose SessionToRoom(const Pose& session) const {
        return _origin.Transform(session);
    }
    [[nodiscard]] engine::Vector3 SessionToRoomPoint(engine::Vector3 session) const {
        return _origin.TransformPoint(session);
    }
    [[nodiscard]] Pose RoomToSession(const Pose& room) const {
        return _origin.InverseTransform(room);
    }
    // Seconds since the phone started (sum of the frame deltas).
    [[nodiscard]] double DeviceTime() const { return _time; }
    [[nodiscard]] TrackingPhase Phase() const { return _phase; }
    // The camera image as a render texture; null before the first rendered frame.
    [[nodiscard]] const std::shared_ptr<engine::RenderTexture>& CameraTarget() const {
        return _image;
    }

    // --- IArDevice ---
    void Reset() override;
    void Update(float deltaSeconds) override;
    [[nodiscard]] uint64_t SessionNumber() const override { return _sessionNumber; }
    [[nodiscard]] ArSessionState SessionState() const override;
    [[nodiscard]] TrackingState CameraTrackingState() const override;
    [[nodiscard]] Pose CameraPose() const override { return _cameraSession; }
    [[nodiscard]] float VerticalFieldOfView() const override {
        return _options.VerticalFieldOfView;
    }
    [[nodiscard]] float NearClipPlane() const override { return _options.NearClipPlane; }
    [[nodiscard]] float FarClipPlane() const override { return _options.FarClipPlane; }
    [[nodiscard]] std::shared_ptr<engine::Texture> CameraImage() const override;
    void SetPlaneDetectionEnabled(bool enabled) override { _planeDetection = enabled; }
    void SetFeaturePointsEnabled(bool enabled) override { _featurePoints = enabled; }
    [[nodiscard]] const std::vector<ArDevicePlane>& Planes() const override { return _planes; }
    [[nodiscard]] const ArPlaneChanges& PlaneChanges() const override { return _changes; }
    [[nodiscard]] const std::vector<ArDeviceFeaturePoint>& FeaturePoints() const override;
    [[nodiscard]] TrackableId PointCloudId() const override { return _pointCloudId; }
    [[nodiscard]] bool FeaturePointsChanged() const override { return _pointsChanged; }
    bool Raycast(const engine::Ray& ray, TrackableType types,
                 std::vector<ArDeviceHit>& hits) override;
    [[nodiscard]] std::optional<TrackableId> AddAnchor(const Pose& pose,
                                                       TrackableId plane) override;
    bool RemoveAnchor(TrackableId anchor) override;
    [[nodiscard]] std::optional<Pose> AnchorPose(TrackableId anchor) const override;
    [[nodiscard]] TrackingState AnchorTrackingState(TrackableId anchor) const override;
    [[nodiscard]] OcclusionSupport GetOcclusionSupport() const override { return _room.supports; }
    void RequestOcclusion(const ArOcclusionRequest& request) override { _occlusion = request; }
    [[nodiscard]] ArOcclusionRequest CurrentOcclusion() const override;

private:
    struct Sample {
        engine::Vector2 local;  // in the room plane's (x, z)
        engine::Vector3 room;
        float seen = 0.0f;
        bool observed = false;
    };
    struct PlaneTrack {
        std::vector<Sample> samples;
        float spacing = SampleSpacing;
        float inView = 0.0f;
        int observed = 0;
        // Index into _planes once reported.
        std::optional<size_t> reported;
    };
    struct Anchor {
        Pose pose;
        TrackableId plane;
    };

    void StartSession();
    [[nodiscard]] TrackableId NextId(uint64_t kind);
    [[nodiscard]] bool Tracking() const;
    [[nodiscard]] bool InClearView(engine::Vector3 point, engine::Vector3 normal) const;
    void DiscoverPlanes(float deltaSeconds);
    void ReportPlane(size_t index, PlaneTrack& track);
    void FindFeaturePoints();
    void RenderImage();

    SimulatedRoom _room;
    SimulatedArDeviceOptions _options;
    std::unique_ptr<RoomGeometry> _geometry;
    std::unique_ptr<RoomRenderer> _renderer;
    std::shared_ptr<engine::RenderTexture> _image;

    double _time = 0.0;
    double _sessionStart = 0.0;
    uint64_t _sessionNumber = 1;
    uint64_t _nextId = 1;
    TrackingPhase _phase = TrackingPhase::Initializing;
    std::vector<TrackingEvent> _timeline;

    CameraPath _path;
    bool _pathPending = false;
    double _pathStart = 0.0;
    Pose _cameraRoom;
    Pose _origin;
    Pose _cameraSession;
    // The camera's view for this frame's visibility tests.
    engine::Quaternion _inverseCamera;
    float _tanHalfV = 0.0f;
    float _tanHalfH = 0.0f;

    bool _planeDetection = false;
    bool _featurePoints = false;
    std::vector<PlaneTrack> _tracks;
    std::vector<ArDevicePlane> _planes;
    ArPlaneChanges _changes;

    TrackableId _pointCloudId;
    std::vector<ArDeviceFeaturePoint> _visiblePoints;
    std::vector<engine::Vector3> _visibleNormals;
    bool _pointsChanged = false;
    // Whether the last frames handed points out (FeaturePoints follows the enabled flag).
    bool _featurePointsShown = false;

    std::map<TrackableId, Anchor> _anchors;
    ArOcclusionRequest _occlusion;
};

}  // namespace platform
