// The simulated phone on its own (no GPU): plane discovery as the camera sweeps, feature
// points, tracking loss, resets, session spaces of two phones, and determinism.

#include "platform/ar/ArPlane.h"
#include "tests/platform/ar/ArTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace platform {
namespace {

using engine::Vector3;
using testing::LivingRoom;
using testing::NoImage;
using testing::StepDevice;
using testing::StepDeviceFor;
using testing::Viewpoint;

// The room plane a reported plane lies on (by ground truth), or null.
const RoomPlane* RoomPlaneOf(const SimulatedArDevice& device, const ArDevicePlane& plane) {
    // Reported poses are in the phone's session space and the room's planes are in room space, so
    // the pose is converted before anything is compared.
    const Pose room = device.SessionToRoom(plane.pose);
    for (const RoomPlane& candidate : device.Room().planes) {
        const Vector3 normal = candidate.pose.Up();
        // A match needs normals within about 2.6 degrees (the arccosine of 0.999) and the reported
        // position within 0.001 of the candidate's plane, measured along its normal. Extents are
        // not compared, so of two coplanar room planes the first in the list wins.
        if (Vector3::Dot(normal, room.Up()) > 0.999f &&
            std::abs(Vector3::Dot(room.position - candidate.pose.position, normal)) < 1e-3f) {
            return &candidate;
        }
    }
    return nullptr;
}

// Looks a reported plane up by the name of the room plane under it, since reported planes are
// matched by ground truth. The pointer refers into the device's own list, so tests that go on
// stepping look the plane up again, copy it, or check the address first. Null means that no such
// plane is reported yet.
const ArDevicePlane* FindReported(const SimulatedArDevice& device, const std::string& name) {
    for (const ArDevicePlane& plane : device.Planes()) {
        const RoomPlane* room = RoomPlaneOf(device, plane);
        if (room != nullptr && room->name == name) {
            return &plane;
        }
    }
    return nullptr;
}

// Shoelace formula: sums the cross product of each corner with the next, wrapping from the last to
// the first. The absolute value makes the winding irrelevant. The unit square (0,0), (1,0), (1,1),
// (0,1) sums 0 + 1 + 1 + 0 = 2, halved to 1. An empty polygon skips the loop and gives 0.
float Area(const std::vector<engine::Vector2>& polygon) {
    float area = 0.0f;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const auto& a = polygon[i];
        const auto& b = polygon[(i + 1) % polygon.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return std::abs(area) * 0.5f;
}

// The ray is in session space, like the camera pose it is built from and the hits that Raycast
// returns. Convert a hit with SessionToRoomPoint before comparing it with room coordinates.
engine::Ray CentreRay(const SimulatedArDevice& device) {
    return {device.CameraPose().position, device.CameraPose().Forward()};
}

// Stands where the Door viewpoint stands and replaces only the rotation. A negative pitch looks up
// here; the growth test below uses +40 to look down at the floor.
Pose LookingUp(const SimulatedRoom& room) {
    Pose pose = Viewpoint(room, "Door");
    pose.rotation = engine::Quaternion::Euler(-70, 0, 0);
    return pose;
}

TEST(SimulatedArDevice, APlaneAppearsOnlyAfterTheCameraHasLookedAtItForAWhile) {
    const SimulatedRoom room = LivingRoom();
    SimulatedArDevice device(room, NoImage(LookingUp(room)));
    device.SetPlaneDetectionEnabled(true);
    // Two seconds is longer than the 90 frames (1.5 s) the floor is allowed further down, so the
    // empty list comes from the viewing direction and not from stopping too early.
    StepDeviceFor(device, 2.0f);
    EXPECT_EQ(device.SessionState(), ArSessionState::Tracking);
    EXPECT_TRUE(device.Planes().empty()) << "found a plane while looking at the ceiling";

    device.SetCameraPose(Viewpoint(room, "Door"));
    // StepDevice returns the number of frames it took for the condition to hold; a result above
    // zero counts as success throughout these tests.
    const int frames = StepDevice(device, [&] { return FindReported(device, "Floor") != nullptr; });
    ASSERT_GT(frames, 0) << "the floor was never found";
    // Seen for at least the detection time, and not much later than that.
    EXPECT_GE(frames, static_cast<int>(SimulatedArDevice::PlaneDetectionSeconds * 60.0f));
    // The device is stepped at 60 frames a second, so 90 frames are 1.5 s.
    EXPECT_LE(frames, 90);

    const ArDevicePlane& floor = *FindReported(device, "Floor");
    EXPECT_EQ(floor.alignment, PlaneAlignment::HorizontalUp);
    EXPECT_EQ(floor.trackingState, TrackingState::Tracking);
    // Fewer than three corners enclose no area, and the upper bound on the area below would then
    // pass without proving anything.
    ASSERT_GE(floor.boundary.size(), 3u);
    // Only what was seen: far less than the whole floor, and all of it inside the floor.
    EXPECT_LT(Area(floor.boundary), 20.0f);
    // Boundary corners are two-dimensional and local to the plane: their y is the plane's local z.
    // Each is lifted to (x, 0, y), taken to session space by the plane's pose and from there to
    // room space.
    for (const auto& p : floor.boundary) {
        const Vector3 roomPoint = device.SessionToRoomPoint(floor.pose.TransformPoint({p.x, 0, p.y}));
        // The limits 3 and 2.5 are half extents around the room's origin, a floor of 6 by 5 with
        // an area of 30. The bound of 20 above is therefore well short of the whole floor.
        EXPECT_LE(std::abs(roomPoint.x), 3.0f + 1e-3f);
        EXPECT_LE(std::abs(roomPoint.z), 2.5f + 1e-3f);
        EXPECT_NEAR(roomPoint.y, 0.0f, 1e-4f);
    }
}

TEST(SimulatedArDevice, PlanesGrowAsMoreIsSeenAndStopWhenDetectionIsOff) {
    const SimulatedRoom room = LivingRoom();
    SimulatedArDevice device(room, NoImage(Viewpoint(room, "Door")));
    device.SetPlaneDetectionEnabled(true);
    ASSERT_GT(StepDevice(device, [&] { return FindReported(device, "Floor") != nullptr; }), 0);
    // The id is kept to show that growth updates this very plane instead of replacing it with a
    // new one.
    const TrackableId floorId = FindReported(device, "Floor")->id;
    // Measured in the frame in which the floor first appears, so it is the smallest patch the
    // later area is compared with.
    const float firstArea = Area(FindReported(device, "Floor")->boundary);

    // Turning towards the window side shows more floor.
    Pose turned = Viewpoint(room, "Door");
    turned.rotation = engine::Quaternion::Euler(40, -40, 0);
    device.SetCameraPose(turned);
    bool updated = false;
    // Changes are read after each of the 120 steps (2 s). The flag is accumulated with "or", so
    // one frame that lists the floor as updated is enough.
    for (int i = 0; i < 120; ++i) {
        device.Update(1.0f / 60.0f);
        for (const TrackableId& id : device.PlaneChanges().updated) {
            updated = updated || id == floorId;
        }
        // Growing must not show up as a removal, because whoever holds the old id would lose the
        // plane.
        EXPECT_TRUE(device.PlaneChanges().removed.empty());
    }
    EXPECT_TRUE(updated);
    const float grownArea = Area(FindReported(device, "Floor")->boundary);
    // The margin of 0.5 keeps a tiny change of the outline from passing as growth.
    EXPECT_GT(grownArea, firstArea + 0.5f);

    // Detection goes off before the camera moves, so the Window view offers new surfaces that must
    // not be picked up in the 180 frames (3 s) that follow.
    device.SetPlaneDetectionEnabled(false);
    device.SetCameraPose(Viewpoint(room, "Window"));
    for (int i = 0; i < 180; ++i) {
        device.Update(1.0f / 60.0f);
        EXPECT_TRUE(device.PlaneChanges().Empty());
    }
    // Switching detection off leaves the planes already found in the list, with the outline they
    // had.
    EXPECT_FLOAT_EQ(Area(FindReported(device, "Floor")->boundary), grownArea);
}

TEST(SimulatedArDevice, FeaturePointsAreThoseOfSurfacesInView) {
    const SimulatedRoom room = LivingRoom();
    SimulatedArDevice device(room, NoImage(Viewpoint(room, "Door")));
    // Plane detection is never switched on in this test, which is why the plane raycast further
    // down has nothing to hit.
    StepDeviceFor(device, 1.0f);
    // Off: none handed out, though the device sees them.
    EXPECT_TRUE(device.FeaturePoints().empty());
    device.SetFeaturePointsEnabled(true);
    // One step after switching on is enough for the points to be handed out and flagged as
    // changed.
    device.Update(1.0f / 60.0f);
    EXPECT_TRUE(device.FeaturePointsChanged());
    // A plain auto makes a copy, so the checks and the ray below work on this frame's points
    // whatever the device does next.
    const auto points = device.FeaturePoints();
    ASSERT_GT(points.size(), 20u);
    EXPECT_LE(points.size(), SimulatedArDevice::MaxFeaturePoints);
    const Pose camera = device.CameraPose();
    for (const auto& point : points) {
        // In front of the camera, and inside the room.
        EXPECT_GT(Vector3::Dot(point.position - camera.position, camera.Forward()), 0.0f);
        const Vector3 roomPoint = device.SessionToRoomPoint(point.position);
        EXPECT_LE(std::abs(roomPoint.x), 3.01f);
        EXPECT_LE(std::abs(roomPoint.z), 2.51f);
    }

    // A ray through a point hits it as a feature point, not as a plane (none is known yet).
    const engine::Ray ray(camera.position, points[points.size() / 2].position - camera.position);
    std::vector<ArDeviceHit> hits;
    ASSERT_TRUE(device.Raycast(ray, TrackableType::FeaturePoint, hits));
    EXPECT_EQ(hits.front().hitType, TrackableType::FeaturePoint);
    EXPECT_EQ(hits.front().trackableId, device.PointCloudId());
    // The same vector still holds the feature point from the call before, so this also checks that
    // a miss clears the old hits.
    EXPECT_FALSE(device.Raycast(ray, TrackableType::PlaneWithinPolygon, hits));
    EXPECT_TRUE(hits.empty());

    // Looking at the bare ceiling shows few points, and none of the floor.
    device.SetCameraPose(LookingUp(room));
    device.Update(1.0f / 60.0f);
    // An empty list passes as well, since a bare ceiling may show nothing. The floor lies at
    // height 0, so any of its points would fail the limit of 1.
    for (const auto& point : device.FeaturePoints()) {
        EXPECT_GT(device.SessionToRoomPoint(point.position).y, 1.0f);
    }
}

TEST(SimulatedArDevice, RaycastsFindPlanesByTypeFromTheFrontOnly) {
    const SimulatedRoom room = LivingRoom();
    SimulatedArDevice device(room, NoImage(Viewpoint(room, "Door")));
    device.SetPlaneDetectionEnabled(true);
    ASSERT_GT(StepDevice(device, [&] { return FindReported(device, "Floor") != nullptr; }), 0);
    // A copy, so the raycast results can be compared with the floor as it was found.
    const ArDevicePlane floor = *FindReported(device, "Floor");

    std::vector<ArDeviceHit> hits;
    // The camera has not moved since the floor was found, so its centre ray lands in the patch
    // already seen.
    ASSERT_TRUE(device.Raycast(CentreRay(device), TrackableType::PlaneWithinPolygon, hits));
    EXPECT_EQ(hits.front().trackableId, floor.id);
    EXPECT_EQ(hits.front().hitType, TrackableType::PlaneWithinPolygon);
    EXPECT_NEAR(device.SessionToRoomPoint(hits.front().pose.position).y, 0.0f, 1e-4f);
    // The distance is counted from the ray's origin to the hit position, both in session space.
    EXPECT_NEAR(hits.front().distance,
                Vector3::Distance(CentreRay(device).origin, hits.front().pose.position), 1e-4f);
    // A plane hit is oriented like the plane and not like the ray, so content placed on it stands
    // upright.
    EXPECT_TRUE(SameRotation(hits.front().pose.rotation, floor.pose.rotation));

    // Far beyond what was seen: only the plane's infinite extension.
    const engine::Ray far(device.CameraPose().position,
                          device.RoomToSession({{2.9f, 0, 2.4f}, {}}).position -
                              device.CameraPose().position);
    EXPECT_FALSE(device.Raycast(far, TrackableType::PlaneWithinPolygon, hits));
    ASSERT_TRUE(device.Raycast(far, TrackableType::PlaneWithinInfinity, hits));
    EXPECT_EQ(hits.front().hitType, TrackableType::PlaneWithinInfinity);

    // From below the floor, looking up: nothing.
    const engine::Ray below(floor.pose.position - Vector3(0, 1, 0), Vector3::Up());
    EXPECT_FALSE(device.Raycast(below, TrackableType::Planes, hits));
}

TEST(SimulatedArDevice, TrackingLostAndFoundAgainKeepsTheSessionAndItsPlanes) {
    const SimulatedRoom room = LivingRoom();
    SimulatedArDevice device(room, NoImage(Viewpoint(room, "Door")));
    // Timeline keys are seconds of device time. The steps below add up to 2.9, 3.1, 3.6 and 4.2 s,
    // which puts them before the loss, just after it, well into it and after the recovery.
    device.SetTrackingTimeline({{0.0f, TrackingPhase::Tracking},
                                {3.0f, TrackingPhase::Lost},
                                {4.0f, TrackingPhase::Tracking}});
    device.SetPlaneDetectionEnabled(true);
    StepDeviceFor(device, 2.9f);
    const ArDevicePlane* floor = FindReported(device, "Floor");
    ASSERT_NE(floor, nullptr);
    const TrackableId floorId = floor->id;
    // Attached to the floor through its id, so the anchor's state can be followed through the loss
    // together with the plane's.
    const auto anchor = device.AddAnchor({floor->pose.position, {}}, floorId);
    ASSERT_TRUE(anchor.has_value());

    StepDeviceFor(device, 0.2f);  // 3.1 s: lost
    const Pose lastTracked = device.CameraPose();
    // The phone really moves while tracking is lost. The reported pose must stay frozen now and
    // catch up only after the recovery.
    device.SetCameraPose(Viewpoint(room, "Window"));
    StepDeviceFor(device, 0.5f);
    EXPECT_EQ(device.SessionState(), ArSessionState::Limited);
    EXPECT_EQ(device.CameraTrackingState(), TrackingState::None);
    EXPECT_EQ(device.CameraPose(), lastTracked) << "the pose moved while tracking was lost";
    std::vector<ArDeviceHit> hits;
    // The ray itself is valid, built from the last tracked pose; the query fails because tracking
    // is lost.
    EXPECT_FALSE(device.Raycast(CentreRay(device), TrackableType::All, hits));
    // A default id asks for an anchor without a plane, so this refusal is due to the lost tracking
    // and not to an unknown plane.
    EXPECT_FALSE(device.AddAnchor({}, TrackableId()).has_value());
    EXPECT_EQ(device.AnchorTrackingState(*anchor), TrackingState::Limited);
    // The pointer was taken before several steps. Comparing it with a fresh lookup shows that the
    // floor is still the same list entry before it is read again.
    ASSERT_EQ(FindReported(device, "Floor"), floor);
    EXPECT_EQ(floor->trackingState, TrackingState::Limited);

    StepDeviceFor(device, 0.6f);  // 4.2 s: found again
    EXPECT_EQ(device.SessionState(), ArSessionState::Tracking);
    EXPECT_EQ(device.AnchorTrackingState(*anchor), TrackingState::Tracking);
    ASSERT_NE(FindReported(device, "Floor"), nullptr);
    EXPECT_EQ(FindReported(device, "Floor")->id, floorId);
    EXPECT_EQ(FindReported(device, "Floor")->trackingState, TrackingState::Tracking);
    // The expected position is converted with the same session's RoomToSession: recovery keeps the
    // session's origin, and the camera appears at its new place within it.
    EXPECT_TRUE(ApproxEqual(device.CameraPose().position,
                            device.RoomToSession(Viewpoint(room, "Window")).position));
}

TEST(SimulatedArDevice, ResetStartsANewSessionSpaceWhereTheCameraIsAndForgetsEverything) {
    const SimulatedRoom room = LivingRoom();
    SimulatedArDevice device(room, NoImage(Viewpoint(room, "Door")));
    device.SetPlaneDetectionEnabled(true);
    ASSERT_GT(StepDevice(device, [&] { return FindReported(device, "Floor") != nullptr; }), 0);
    const TrackableId firstFloor = FindReported(device, "Floor")->id;
    const auto anchor = device.AddAnchor({}, TrackableId());
    ASSERT_TRUE(anchor.has_value());
    const uint64_t session = device.SessionNumber();

    const Pose window = Viewpoint(room, "Window");
    device.SetCameraPose(window);
    // This step comes before the reset so that the device is already at the window when the new
    // origin is placed.
    device.Update(1.0f / 60.0f);
    device.Reset();
    // A reset opens the next session: the number rises by exactly one, and planes and anchors of
    // the old one are gone.
    EXPECT_EQ(device.SessionNumber(), session + 1);
    EXPECT_TRUE(device.Planes().empty());
    EXPECT_FALSE(device.AnchorPose(*anchor).has_value());
    EXPECT_EQ(device.SessionState(), ArSessionState::Initializing);
    // The new origin: the camera's position and heading, upright.
    EXPECT_TRUE(ApproxEqual(device.SessionOriginInRoom().position, window.position));
    EXPECT_TRUE(ApproxEqual(device.SessionOriginInRoom().Up(), Vector3::Up()));
    EXPECT_NEAR(device.SessionOriginInRoom().Forward().y, 0.0f, 1e-5f);
    EXPECT_TRUE(ApproxEqual(device.CameraPose().position, Vector3::Zero()));

    device.SetCameraPose(Viewpoint(room, "Door"));
    // Detection is not switched on again, so this also shows that the setting survives a reset.
    ASSERT_GT(StepDevice(device, [&] { return FindReported(device, "Floor") != nullptr; }), 0);
    EXPECT_NE(FindReported(device, "Floor")->id, firstFloor) << "an id was reused";
}

TEST(SimulatedArDevice, TwoPhonesAgreeOnARoomPointThoughTheirSessionSpacesDiffer) {
    const SimulatedRoom room = LivingRoom();
    SimulatedArDevice first(room, NoImage(Viewpoint(room, "Door")));
    // Where the first phone's centre looks at the floor, by ground truth.
    const Pose door = Viewpoint(room, "Door");
    // Solves position.y + t * forward.y = 0 for the point where the ray meets the floor. From a
    // height of 1.5 with forward.y = -0.5, t is 3. The view must point downwards, or t would not
    // be positive.
    const float t = -door.position.y / door.Forward().y;
    const Vector3 target = door.position + door.Forward() * t;
    // The second phone stands at the window but is turned towards the same target, so the centre
    // rays of both phones meet at one room point.
    SimulatedArDevice second(
        room, NoImage(CameraPath::LookAt(Viewpoint(room, "Window").position, target)));
    // Each phone has to find the floor by itself before its raycast can hit it; nothing is shared
    // between the two.
    for (SimulatedArDevice* device : {&first, &second}) {
        device->SetPlaneDetectionEnabled(true);
        ASSERT_GT(StepDevice(*device, [&] { return FindReported(*device, "Floor") != nullptr; }),
                  0);
    }
    std::vector<ArDeviceHit> firstHits;
    std::vector<ArDeviceHit> secondHits;
    ASSERT_TRUE(first.Raycast(CentreRay(first), TrackableType::PlaneWithinPolygon, firstHits));
    ASSERT_TRUE(second.Raycast(CentreRay(second), TrackableType::PlaneWithinPolygon, secondHits));
    const Vector3 firstSession = firstHits.front().pose.position;
    const Vector3 secondSession = secondHits.front().pose.position;
    // The same point has other coordinates in each session space.
    EXPECT_GT(Vector3::Distance(firstSession, secondSession), 0.3f);
    // Taken back to the room through its own session, each hit must land within 0.001 of the
    // target computed without any device.
    EXPECT_TRUE(ApproxEqual(first.SessionToRoomPoint(firstSession), target, 1e-3f));
    EXPECT_TRUE(ApproxEqual(second.SessionToRoomPoint(secondSession), target, 1e-3f));
}

// Everything a run hands out, frame by frame.
struct RunRecord {
    // In all three lists the outer index is the frame and the inner one the item within it. For
    // feature points only the ids are kept.
    std::vector<std::vector<ArDevicePlane>> planes;
    std::vector<std::vector<ArDeviceHit>> hits;
    std::vector<std::vector<uint64_t>> points;
};

// Builds its own room and device on each call, so two runs share no state and any difference
// between them comes from the simulation itself.
RunRecord RecordRun() {
    const SimulatedRoom room = LivingRoom();
    SimulatedArDevice device(room, NoImage());
    device.SetCameraPath(CameraPath({{0.0f, Viewpoint(room, "Door")},
                                     {2.0f, Viewpoint(room, "Window")},
                                     {4.0f, Viewpoint(room, "Sofa")}}));
    device.SetPlaneDetectionEnabled(true);
    device.SetFeaturePointsEnabled(true);
    RunRecord record;
    // 240 frames at 60 a second are 4 s, just the length of the camera path.
    for (int frame = 0; frame < 240; ++frame) {
        device.Update(1.0f / 60.0f);
        record.planes.push_back(device.Planes());
        std::vector<ArDeviceHit> hits;
        // The return value is not needed: a miss leaves the list empty, and the empty list is
        // recorded and compared like any other.
        device.Raycast(CentreRay(device), TrackableType::PlaneWithinPolygon, hits);
        record.hits.push_back(hits);
        std::vector<uint64_t> ids;
        for (const auto& point : device.FeaturePoints()) {
            ids.push_back(point.id);
        }
        record.points.push_back(ids);
    }
    return record;
}

TEST(SimulatedArDevice, TheSameRunGivesTheSameFrames) {
    const RunRecord a = RecordRun();
    const RunRecord b = RecordRun();
    ASSERT_EQ(a.planes.size(), b.planes.size());
    // Two runs that find nothing would agree as well. The largest number of planes in a frame is
    // tracked so that such an empty agreement fails at the end.
    size_t planesSeen = 0;
    for (size_t frame = 0; frame < a.planes.size(); ++frame) {
        // The sizes are asserted first because the loop below indexes both runs with the same
        // counter.
        ASSERT_EQ(a.planes[frame].size(), b.planes[frame].size()) << "frame " << frame;
        for (size_t i = 0; i < a.planes[frame].size(); ++i) {
            const auto& pa = a.planes[frame][i];
            const auto& pb = b.planes[frame][i];
            // Compared with == and no tolerance, since the same inputs must repeat the same values
            // and not merely similar ones.
            ASSERT_TRUE(pa.id == pb.id && pa.pose == pb.pose && pa.boundary == pb.boundary)
                << "frame " << frame << " plane " << i;
        }
        planesSeen = std::max(planesSeen, a.planes[frame].size());
        ASSERT_EQ(a.hits[frame].size(), b.hits[frame].size()) << "frame " << frame;
        for (size_t i = 0; i < a.hits[frame].size(); ++i) {
            ASSERT_TRUE(a.hits[frame][i].pose == b.hits[frame][i].pose &&
                        a.hits[frame][i].distance == b.hits[frame][i].distance);
        }
        ASSERT_EQ(a.points[frame], b.points[frame]) << "frame " << frame;
    }
    EXPECT_GE(planesSeen, 2u) << "the sweep should find more than one plane";
}

TEST(SimulatedArDevice, AnchorsNeedTrackingAndAKnownPlane) {
    const SimulatedRoom room = LivingRoom();
    SimulatedArDevice device(room, NoImage(Viewpoint(room, "Door")));
    // No Update has run yet, so the session is still starting and has no space to place an anchor
    // in.
    EXPECT_EQ(device.SessionState(), ArSessionState::Initializing);
    EXPECT_FALSE(device.AddAnchor({}, TrackableId()).has_value()) << "added while initialising";
    StepDeviceFor(device, 1.0f);
    // Detection was never switched on, so there are no planes and this id cannot belong to one.
    EXPECT_FALSE(device.AddAnchor({}, TrackableId{1, 2}).has_value()) << "unknown plane";
    // A free anchor may float anywhere: no surface is needed at (1, 2, 3), and the pose comes back
    // unchanged.
    const Pose pose{{1, 2, 3}, engine::Quaternion::Euler(0, 30, 0)};
    const auto anchor = device.AddAnchor(pose, TrackableId());
    ASSERT_TRUE(anchor.has_value());
    EXPECT_EQ(device.AnchorPose(*anchor), pose);
    EXPECT_TRUE(device.RemoveAnchor(*anchor));
    EXPECT_FALSE(device.AnchorPose(*anchor).has_value());
    // After removal the state is None, unlike the Limited that an existing anchor reports while
    // tracking is lost.
    EXPECT_EQ(device.AnchorTrackingState(*anchor), TrackingState::None);
}

TEST(SimulatedArDevice, OcclusionRunsWhatIsRequestedAndSupported) {
    SimulatedArDevice device(LivingRoom(), NoImage());
    EXPECT_TRUE(device.GetOcclusionSupport().environmentDepthImage);
    EXPECT_FALSE(device.GetOcclusionSupport().humanSegmentationStencilImage);
    // The request is met in parts: environment depth is supported and keeps its mode, while the
    // human modes fall back to Disabled instead of failing the whole request.
    device.RequestOcclusion({EnvironmentDepthMode::Best, HumanSegmentationStencilMode::Best,
                             HumanSegmentationDepthMode::Fastest});
    const ArOcclusionRequest current = device.CurrentOcclusion();
    EXPECT_EQ(current.environmentDepth, EnvironmentDepthMode::Best);
    EXPECT_EQ(current.humanStencil, HumanSegmentationStencilMode::Disabled);
    EXPECT_EQ(current.humanDepth, HumanSegmentationDepthMode::Disabled);
}

}  // namespace
}  // namespace platform
