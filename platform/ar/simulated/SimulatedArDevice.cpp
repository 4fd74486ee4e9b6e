/*
 * Plays the part of a phone's AR tracking inside a described room. Update advances the clock,
 * moves the camera and settles the tracking phase before it searches for planes and feature points
 * and draws the picture, because those steps read the pose and view angles set earlier in the
 * call. A plane is reported once enough of its sample points have been watched for long enough,
 * and it grows as more are observed. The room stays in room space, while planes and points are
 * handed out relative to the origin that StartSession takes from the camera. Hit tests and new
 * anchors need active tracking.
 */
#include "platform/ar/simulated/SimulatedArDevice.h"

#include "engine/base/Screen.h"
#include "engine/render/RenderTexture.h"
#include "platform/ar/ArPlane.h"
#include "platform/ar/simulated/RoomGeometry.h"
#include "platform/ar/simulated/RoomRenderer.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

using engine::Vector2;
using engine::Vector3;

constexpr uint64_t IdPrefix = 0x53494D0000000000ull;  // "SIM"
constexpr uint64_t PlaneKind = 1;
constexpr uint64_t PointCloudKind = 2;
constexpr uint64_t AnchorKind = 3;

// Lifts points off their surface so that the surface itself never hides them.
constexpr float SurfaceLift = 0.01f;

// Twice the signed area of the triangle o, a, b: positive when b lies to the left of the line from
// o to a, with x to the right and y up. For (0,0), (1,0), (0,1) it is 1.
float Cross(Vector2 o, Vector2 a, Vector2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Andrew's monotone chain: the convex hull with a positive signed area, no collinear points.
std::vector<Vector2> ConvexHull(std::vector<Vector2> points) {
    // The chain below needs the points ordered by x and then y. The order also puts duplicates
    // side by side for std::unique.
    std::sort(points.begin(), points.end(), [](Vector2 a, Vector2 b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 3) {
        return points;
    }
    std::vector<Vector2> hull(points.size() * 2);
    size_t k = 0;
    for (const Vector2& p : points) {
        // Drops the last point while it does not make a strict left turn. The `<=` is what removes
        // collinear points.
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p) <= 0) {
            --k;
        }
        hull[k++] = p;
    }
    // The way back starts at the last but one point. `lower` keeps it from popping points of the
    // finished lower chain.
    for (size_t i = points.size() - 1, lower = k + 1; i > 0; --i) {
        const Vector2& p = points[i - 1];
        while (k >= lower && Cross(hull[k - 2], hull[k - 1], p) <= 0) {
            --k;
        }
        hull[k++] = p;
    }
    // The way back ends by adding the first point again, so the last entry is cut off.
    hull.resize(k - 1);
    return hull;
}

// Sutherland-Hodgman against a convex outline with a positive signed area.
std::vector<Vector2> ClipConvex(std::vector<Vector2> subject, const std::vector<Vector2>& clip) {
    // Each clip edge cuts the subject once, keeping what lies to its left, so a clip outline of
    // the opposite orientation would cut away the inside. Points on the edge are kept.
    for (size_t e = 0; e < clip.size() && !subject.empty(); ++e) {
        const Vector2 a = clip[e];
        const Vector2 b = clip[(e + 1) % clip.size()];
        std::vector<Vector2> output;
        output.reserve(subject.size() + 2);
        for (size_t i = 0; i < subject.size(); ++i) {
            const Vector2 p = subject[i];
            const Vector2 q = subject[(i + 1) % subject.size()];
            const float sp = Cross(a, b, p);
            const float sq = Cross(a, b, q);
            if (sp >= 0) {
                output.push_back(p);
            }
            if ((sp >= 0) != (sq >= 0)) {
                // The signs differ, so the divisor is not zero. Values of 2 and -1 put the
                // crossing at two thirds of the way from p to q.
                const float t = sp / (sp - sq);
                output.push_back(p + (q - p) * t);
            }
        }
        subject = std::move(output);
    }
    return subject;
}

Vector2 Centroid(const std::vector<Vector2>& polygon) {
    double area = 0.0;
    double cx = 0.0;
    double cy = 0.0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Vector2 a = polygon[i];
        const Vector2 b = polygon[(i + 1) % polygon.size()];
        const double cross = static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
        area += cross;
        cx += (a.x + b.x) * cross;
        cy += (a.y + b.y) * cross;
    }
    // Without area the division below has no meaning, so the first point stands in for the centre.
    if (std::abs(area) < 1e-12) {
        return polygon.empty() ? Vector2() : polygon.front();
    }
    // `area` holds twice the signed area, so the usual divisor of six areas becomes 3 * area. The
    // orientation cancels out.
    return {static_cast<float>(cx / (3.0 * area)), static_cast<float>(cy / (3.0 * area))};
}

// Gravity-aligned: the camera's position and heading, never its tilt.
Pose SessionOriginFor(const Pose& camera) {
    Vector3 heading = camera.Forward();
    heading.y = 0.0f;
    // A camera looking straight up or down has no horizontal heading, so the level part of its up
    // vector is used.
    if (heading.Magnitude() < 1e-3f) {
        heading = camera.Up();
        heading.y = 0.0f;
    }
    // Forward and up are perpendicular for a proper rotation and cannot both be vertical, so only
    // a degenerate rotation gets here.
    if (heading.Magnitude() < 1e-3f) {
        heading = Vector3::Forward();
    }
    return {camera.position, engine::Quaternion::LookRotation(heading.Normalized(), Vector3::Up())};
}

}  // namespace

// The later initializers read the member `_room`, because the parameter has been moved from.
// Members initialise in declaration order, so `_room` must stay declared before `_geometry` and
// `_timeline`.
SimulatedArDevice::SimulatedArDevice(SimulatedRoom room, SimulatedArDeviceOptions options)
    : _room(std::move(room)),
      _options(options),
      _geometry(std::make_unique<RoomGeometry>(_room)),
      _timeline(_room.tracking),
      _cameraRoom(options.StartPose) {
    StartSession();
}

SimulatedArDevice::~SimulatedArDevice() = default;

// StartSession leaves the running number alone, so ids from before a Reset are not handed out
// again.
TrackableId SimulatedArDevice::NextId(uint64_t kind) {
    return {IdPrefix | kind, _nextId++};
}

// Drops everything the session has found and lays out fresh sample grids. `_time`, the camera path
// and the tracking timeline carry on, so a Reset does not replay them.
void SimulatedArDevice::StartSession() {
    _sessionStart = _time;
    _origin = SessionOriginFor(_cameraRoom);
    _cameraSession = RoomToSession(_cameraRoom);
    _planes.clear();
    _changes = {};
    _anchors.clear();
    _visiblePoints.clear();
    _visibleNormals.clear();
    _pointsChanged = false;
    _pointCloudId = NextId(PointCloudKind);
    _tracks.clear();
    _tracks.reserve(_room.planes.size());
    for (const RoomPlane& plane : _room.planes) {
        PlaneTrack track;
        // Each room plane must have at least one polygon point.
        Vector2 low = plane.polygon.front();
        Vector2 high = low;
        for (const Vector2& p : plane.polygon) {
            low = {std::min(low.x, p.x), std::min(low.y, p.y)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y)};
        }
        // A 1 x 0.25 plane gets sqrt(0.25) / 4 = 0.125, provided SampleSpacing is no smaller, and
        // so 8 columns and 2 rows. std::clamp needs SampleSpacing to be at least 0.05.
        const float area = (high.x - low.x) * (high.y - low.y);
        // Small planes get a finer grid, so that they are found at all.
        track.spacing = std::clamp(std::sqrt(area) / 4.0f, 0.05f, SampleSpacing);
        const int columns = std::max(1, static_cast<int>((high.x - low.x) / track.spacing));
        const int rows = std::max(1, static_cast<int>((high.y - low.y) / track.spacing));
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const Vector2 local(low.x + (static_cast<float>(c) + 0.5f) * track.spacing,
                                    low.y + (static_cast<float>(r) + 0.5f) * track.spacing);
                // A cell counts by its centre, so cells kept along the rim can overhang the
                // polygon. ReportPlane trims that later.
                if (!ConvexPolygonContains(plane.polygon, local)) {
                    continue;
                }
                Sample sample;
                sample.local = local;
                sample.room = plane.pose.TransformPoint({local.x, 0.0f, local.y}) +
                              plane.pose.Up() * SurfaceLift;
                track.samples.push_back(sample);
            }
        }
        _tracks.push_back(std::move(track));
    }
}

void SimulatedArDevice::Reset() {
    ++_sessionNumber;
    StartSession();
}

// Drops the path as well, since otherwise the next Update would overwrite this pose with a sample
// from it.
void SimulatedArDevice::SetCameraPose(const Pose& roomPose) {
    _path = CameraPath();
    _pathPending = false;
    _cameraRoom = roomPose;
}

// The start time is taken in the next Update, after the clock has moved, so that frame shows the
// path at second 0.
void SimulatedArDevice::SetCameraPath(CameraPath path) {
    _path = std::move(path);
    _pathPending = true;
}

// Update lets the last due event win, which is right only when the events are in time order.
void SimulatedArDevice::SetTrackingTimeline(std::vector<TrackingEvent> timeline) {
    std::sort(timeline.begin(), timeline.end(),
              [](const TrackingEvent& a, const TrackingEvent& b) { return a.at < b.at; });
    _timeline = std::move(timeline);
}

bool SimulatedArDevice::Tracking() const {
    return _phase == TrackingPhase::Tracking &&
           _time - _sessionStart >= static_cast<double>(_options.InitializingSeconds);
}

// The initializing time counts from the session's start, so a Reset passes through Initializing
// again even in the middle of the timeline.
ArSessionState SimulatedArDevice::SessionState() const {
    if (_phase == TrackingPhase::Initializing ||
        _time - _sessionStart < static_cast<double>(_options.InitializingSeconds)) {
        return ArSessionState::Initializing;
    }
    return _phase == TrackingPhase::Tracking ? ArSessionState::Tracking : ArSessionState::Limited;
}

TrackingState SimulatedArDevice::CameraTrackingState() const {
    switch (SessionState()) {
        case ArSessionState::Tracking:
            return TrackingState::Tracking;
        case ArSessionState::Limited:
            // The session state does not tell a lost camera from a limited one, so the phase
            // decides here.
            return _phase == TrackingPhase::Lost ? TrackingState::None : TrackingState::Limited;
        default:
            return TrackingState::None;
    }
}

std::shared_ptr<engine::Texture> SimulatedArDevice::CameraImage() const {
    return _image;
}

// The static empty list keeps the returned reference valid while the points are switched off.
// Raycast reads `_visiblePoints` directly and does not depend on that switch.
const std::vector<ArDeviceFeaturePoint>& SimulatedArDevice::FeaturePoints() const {
    static const std::vector<ArDeviceFeaturePoint> none;
    return _featurePoints ? _visiblePoints : none;
}

void SimulatedArDevice::Update(float deltaSeconds) {
    _time += std::max(0.0f, deltaSeconds);
    // Changes cover one Update only, so they have to be read before the next.
    _changes = {};
    _pointsChanged = false;
    if (_pathPending) {
        _pathStart = _time;
        _pathPending = false;
    }
    if (!_path.Empty()) {
        _cameraRoom = _path.Sample(_time - _pathStart);
    }
    // The phase is worked out anew each frame: Tracking unless an event is due, otherwise that of
    // the last due event.
    _phase = TrackingPhase::Tracking;
    for (const TrackingEvent& event : _timeline) {
        if (static_cast<double>(event.at) <= _time) {
            _phase = event.phase;
        }
    }
    // While lost the session keeps the last tracked pose; the picture follows the real camera.
    if (_phase != TrackingPhase::Lost) {
        _cameraSession = RoomToSession(_cameraRoom);
    }

    _inverseCamera = engine::Quaternion::Inverse(_cameraRoom.rotation);
    // An existing image keeps its size, so it decides the aspect ratio. Before that the options
    // count, and then the screen, in the same order as in RenderImage, so that the search and the
    // picture cover the same view.
    int width = _image ? _image->Width() : _options.ImageWidth;
    int height = _image ? _image->Height() : _options.ImageHeight;
    if (width <= 0 || height <= 0) {
        width = engine::Screen::Width();
        height = engine::Screen::Height();
    }
    // Half extents of the view at distance 1: a 90 degree vertical field gives 1, and an image
    // twice as wide as high gives 2 across.
    _tanHalfV = std::tan(_options.VerticalFieldOfView * 0.5f * engine::Mathf::Deg2Rad);
    _tanHalfH = _tanHalfV * static_cast<float>(width) / static_cast<float>(std::max(1, height));

    const bool tracking = Tracking();
    const TrackingState planeState = tracking ? TrackingState::Tracking : TrackingState::Limited;
    for (ArDevicePlane& plane : _planes) {
        plane.trackingState = planeState;
    }
    if (tracking) {
        if (_planeDetection) {
            DiscoverPlanes(deltaSeconds);
        }
        FindFeaturePoints();
    } else if (!_visiblePoints.empty()) {
        _visiblePoints.clear();
        _visibleNormals.clear();
        _pointsChanged = true;
    }
    // Switching the points on or off changes what FeaturePoints returns even when the visible set
    // stays the same.
    if (_featurePoints != _featurePointsShown) {
        _featurePointsShown = _featurePoints;
        _pointsChanged = true;
    }
    RenderImage();
}

// The simple range, facing and view tests come first, because Blocked may have to go through every
// face of the room.
bool SimulatedArDevice::InClearView(Vector3 point, Vector3 normal) const {
    const Vector3 toCamera = _cameraRoom.position - point;
    const float distance = toCamera.Magnitude();
    if (distance < MinViewDistance || distance > MaxViewDistance) {
        return false;
    }
    // The dot product is the cosine of the viewing angle times the distance, so the limit is
    // scaled by the distance instead of dividing. A zero normal has no facing and skips the test.
    if (normal.SqrMagnitude() > 0.0f && Vector3::Dot(normal, toCamera) < MinFacing * distance) {
        return false;
    }
    const Vector3 view = _inverseCamera * (point - _cameraRoom.position);
    if (view.z <= _options.NearClipPlane) {
        return false;
    }
    // Compares against the view's half size at this depth: at z = 2 with a tangent of 0.5 the
    // limit is 1, times ViewMargin.
    if (std::abs(view.x) > view.z * _tanHalfH * ViewMargin ||
        std::abs(view.y) > view.z * _tanHalfV * ViewMargin) {
        return false;
    }
    return !_geometry->Blocked(point, _cameraRoom.position);
}

void SimulatedArDevice::DiscoverPlanes(float deltaSeconds) {
    for (size_t i = 0; i < _tracks.size(); ++i) {
        PlaneTrack& track = _tracks[i];
        const Vector3 normal = _room.planes[i].pose.Up();
        bool visible = false;
        bool grew = false;
        for (Sample& sample : track.samples) {
            // Once reported, only the parts not yet observed matter.
            if (sample.observed && track.reported) {
                continue;
            }
            if (!InClearView(sample.room, normal)) {
                continue;
            }
            // Before the first report, samples already observed still count as visible, so that
            // `inView` keeps growing until the plane is due.
            visible = true;
            if (sample.observed) {
                continue;
            }
            // Time in view adds up over separate glimpses; looking away does not reset it.
            sample.seen += deltaSeconds;
            if (sample.seen >= ObservationSeconds) {
                sample.observed = true;
                ++track.observed;
                grew = true;
            }
        }
        if (visible) {
            track.inView += deltaSeconds;
        }
        // Each observed sample stands for one grid cell: 8 samples at a spacing of 0.25 make 0.5.
        const float area = static_cast<float>(track.observed) * track.spacing * track.spacing;
        if (!track.reported) {
            if (area >= MinPlaneArea && track.inView >= PlaneDetectionSeconds) {
                ReportPlane(i, track);
            }
        } else if (grew) {
            ReportPlane(i, track);
        }
    }
}

void SimulatedArDevice::ReportPlane(size_t index, PlaneTrack& track) {
    const RoomPlane& roomPlane = _room.planes[index];
    const float half = track.spacing * 0.5f;
    std::vector<Vector2> corners;
    corners.reserve(static_cast<size_t>(track.observed) * 4);
    for (const Sample& sample : track.samples) {
        if (!sample.observed) {
            continue;
        }
        for (const Vector2 offset : {Vector2(-half, -half), Vector2(half, -half),
                                     Vector2(half, half), Vector2(-half, half)}) {
            corners.push_back(sample.local + offset);
        }
    }
    // The hull also spans unobserved gaps between observed cells, and clipping removes what sticks
    // out past the real plane. The room polygon must be convex with a positive signed area.
    std::vector<Vector2> outline = ClipConvex(ConvexHull(std::move(corners)), roomPlane.polygon);
    // Too little for an outline: an unreported plane stays unreported and is tried again in the
    // next frame.
    if (outline.size() < 3) {
        return;
    }
    // The boundary is stored relative to its centroid and the pose moves there, so a growing plane
    // can shift its position as well as its outline.
    const Vector2 center = Centroid(outline);
    for (Vector2& p : outline) {
        p -= center;
    }
    const Pose roomPose =
        roomPlane.pose.Transform({{center.x, 0.0f, center.y}, engine::Quaternion::Identity()});
    const Pose sessionPose = RoomToSession(roomPose);
    if (!track.reported) {
        ArDevicePlane plane;
        plane.id = NextId(PlaneKind);
        plane.pose = sessionPose;
        plane.alignment = roomPlane.alignment;
        plane.boundary = std::move(outline);
        plane.trackingState = TrackingState::Tracking;
        // The index is taken before the push. It stays valid because planes are only appended
        // until StartSession clears both lists.
        track.reported = _planes.size();
        _changes.added.push_back(plane.id);
        _planes.push_back(std::move(plane));
    } else {
        ArDevicePlane& plane = _planes[*track.reported];
        // A newly observed cell inside the old outline changes nothing, so no update is announced.
        if (plane.boundary == outline && plane.pose == sessionPose) {
            return;
        }
        plane.pose = sessionPose;
        plane.boundary = std::move(outline);
        _changes.updated.push_back(plane.id);
    }
}

void SimulatedArDevice::FindFeaturePoints() {
    std::vector<ArDeviceFeaturePoint> points;
    std::vector<Vector3> normals;
    points.reserve(MaxFeaturePoints);
    // Normals are directions and need only the origin's rotation, while positions go through the
    // whole pose.
    const engine::Quaternion toSession = engine::Quaternion::Inverse(_origin.rotation);
    for (const RoomFeature& feature : _geometry->Features()) {
        // Features are visited in a fixed order, so when too many are visible the earliest ones
        // win.
        if (points.size() >= MaxFeaturePoints) {
            break;
        }
        if (!InClearView(feature.position, feature.normal)) {
            continue;
        }
        ArDeviceFeaturePoint point;
        point.id = feature.id;
        point.position = _origin.InverseTransformPoint(feature.position);
        point.confidence = 1.0f;
        points.push_back(point);
        normals.push_back(toSession * feature.normal);
    }
    // Comparing ids is enough: features do not move in the room and the origin is fixed for the
    // session, so equal ids mean equal positions.
    const bool same =
        points.size() == _visiblePoints.size() &&
        std::equal(points.begin(), points.end(), _visiblePoints.begin(),
                   [](const ArDeviceFeaturePoint& a, const ArDeviceFeaturePoint& b) {
                       return a.id == b.id;
                   });
    if (!same) {
        _visiblePoints = std::move(points);
        _visibleNormals = std::move(normals);
        _pointsChanged = true;
    }
}

bool SimulatedArDevice::Raycast(const engine::Ray& ray, TrackableType types,
                                std::vector<ArDeviceHit>& hits) {
    hits.clear();
    if (!Tracking()) {
        return false;
    }
    // With a unit direction, `t` below is the distance along the ray, which the final sort relies
    // on.
    const Vector3 direction = ray.direction.Normalized();
    if (HasAny(types, TrackableType::Planes)) {
        for (const ArDevicePlane& plane : _planes) {
            const Vector3 normal = plane.pose.Up();
            const float facing = Vector3::Dot(direction, normal);
            // A phone finds planes from their front side only.
            if (facing > -1e-6f) {
                continue;
            }
            // From 2 above a level plane straight down, this is -2 / -1 = 2. The facing check has
            // already ruled out a divisor near zero.
            const float t = Vector3::Dot(plane.pose.position - ray.origin, normal) / facing;
            if (t <= 0.0f) {
                continue;
            }
            const Vector3 point = ray.origin + direction * t;
            const Vector3 local = plane.pose.InverseTransformPoint(point);
            const Vector2 onPlane(local.x, local.z);
            TrackableType type = TrackableType::None;
            // A plane gives at most one hit, of the tightest requested type that fits: polygon
            // first, then bounds, then the endless plane.
            if (HasAny(types, TrackableType::PlaneWithinPolygon) &&
                ConvexPolygonContains(plane.boundary, onPlane)) {
                type = TrackableType::PlaneWithinPolygon;
            } else if (HasAny(types, TrackableType::PlaneWithinBounds)) {
                // The bounds are a box centred on the plane's origin that reaches as far as the
                // farthest boundary point on each axis.
                float ex = 0.0f;
                float ez = 0.0f;
                for (const Vector2& p : plane.boundary) {
                    ex = std::max(ex, std::abs(p.x));
                    ez = std::max(ez, std::abs(p.y));
                }
                if (std::abs(onPlane.x) <= ex && std::abs(onPlane.y) <= ez) {
                    type = TrackableType::PlaneWithinBounds;
                }
            }
            if (type == TrackableType::None && HasAny(types, TrackableType::PlaneWithinInfinity)) {
                type = TrackableType::PlaneWithinInfinity;
            }
            if (type != TrackableType::None) {
                hits.push_back({{point, plane.pose.rotation}, t, type, plane.id});
            }
        }
    }
    if (HasAny(types, TrackableType::FeaturePoint)) {
        for (size_t i = 0; i < _visiblePoints.size(); ++i) {
            const Vector3 offset = _visiblePoints[i].position - ray.origin;
            const float t = Vector3::Dot(offset, direction);
            if (t <= 0.0f) {
                continue;
            }
            // A narrow cone around the ray, as a phone's point hit test.
            if ((offset - direction * t).Magnitude() > 0.01f + 0.02f * t) {
                continue;
            }
            // A point without a surface gets a normal facing back along the ray, so that its hit
            // still has an orientation.
            const Vector3 normal =
                _visibleNormals[i].SqrMagnitude() > 0.0f ? _visibleNormals[i] : -direction;
            hits.push_back({{_visiblePoints[i].position,
                             engine::Quaternion::FromToRotation(Vector3::Up(), normal)},
                            t,
                            TrackableType::FeaturePoint,
                            _pointCloudId});
        }
    }
    // The sort is stable, so at equal distance plane hits stay ahead of feature points.
    std::stable_sort(hits.begin(), hits.end(), [](const ArDeviceHit& a, const ArDeviceHit& b) {
        return a.distance < b.distance;
    });
    return !hits.empty();
}

std::optional<TrackableId> SimulatedArDevice::AddAnchor(const Pose& pose, TrackableId plane) {
    if (!Tracking()) {
        return std::nullopt;
    }
    // An invalid plane id asks for a free anchor; a valid one must belong to a plane of this
    // session.
    if (plane.IsValid() &&
        std::none_of(_planes.begin(), _planes.end(),
                     [&](const ArDevicePlane& known) { return known.id == plane; })) {
        return std::nullopt;
    }
    const TrackableId id = NextId(AnchorKind);
    _anchors[id] = {pose, plane};
    return id;
}

bool SimulatedArDevice::RemoveAnchor(TrackableId anchor) {
    return _anchors.erase(anchor) > 0;
}

std::optional<Pose> SimulatedArDevice::AnchorPose(TrackableId anchor) const {
    auto it = _anchors.find(anchor);
    if (it == _anchors.end()) {
        return std::nullopt;
    }
    return it->second.pose;
}

TrackingState SimulatedArDevice::AnchorTrackingState(TrackableId anchor) const {
    if (_anchors.find(anchor) == _anchors.end()) {
        return TrackingState::None;
    }
    return Tracking() ? TrackingState::Tracking : TrackingState::Limited;
}

// Requests the room does not support keep their default value in the result.
ArOcclusionRequest SimulatedArDevice::CurrentOcclusion() const {
    ArOcclusionRequest current;
    if (_room.supports.environmentDepthImage) {
        current.environmentDepth = _occlusion.environmentDepth;
    }
    if (_room.supports.humanSegmentationStencilImage) {
        current.humanStencil = _occlusion.humanStencil;
    }
    if (_room.supports.humanSegmentationDepthImage) {
        current.humanDepth = _occlusion.humanDepth;
    }
    return current;
}

void SimulatedArDevice::RenderImage() {
    if (!_options.RenderCameraImage) {
        return;
    }
    // The renderer and the image are made on the first drawn frame, so a device with the camera
    // image switched off creates neither.
    if (!_renderer) {
        _renderer = std::make_unique<RoomRenderer>(_room, *_geometry);
    }
    if (!_image) {
        int width = _options.ImageWidth;
        int height = _options.ImageHeight;
        if (width <= 0 || height <= 0) {
            width = engine::Screen::Width();
            height = engine::Screen::Height();
        }
        _image = std::make_shared<engine::RenderTexture>(width, height, 24);
        _image->SetName("Simulated camera image");
    }
    _renderer->Render(*_image, _cameraRoom, _options.VerticalFieldOfView, _options.NearClipPlane,
                      _options.FarClipPlane);
}

}  // namespace platform
