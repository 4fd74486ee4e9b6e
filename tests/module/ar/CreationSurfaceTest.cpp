// The creation surface on the simulated phone: scanning switched on by the scanning view, the
// tap that makes the session anchor (and the taps that must not), the reticle, and placing
// template objects on floors, walls, feature points and in front of the user.

#include "engine/input/ManipulationPointers.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/FlowGraphController.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiObjects.h"
#include "module/ar/ARCreationManager.h"
#include "module/content/TrelkTemplateStickerObject.h"
#include "module/records/StickerRecords.h"
#include "platform/ar/ArAnchor.h"
#include "platform/ar/ArPlane.h"
#include "platform/ar/ArPlaneManager.h"
#include "platform/ar/ArPointCloud.h"
#include "platform/ar/ArPointCloudManager.h"
#include "tests/module/ar/ArModuleTestSupport.h"

#include <gtest/gtest.h>

namespace trelk::testing {
namespace {

using engine::Vector3;
using platform::TrackableType;

// Drives the creation scene through signals and simulated taps, then reads the outcome from what
// it left behind: flow graph events, anchor signals, analytics events and the reticle's state. A
// test has to call Build first, because that is what makes the scene, fills in creation and
// attaches the two listeners.
class CreationSurfaceTest : public ArModuleTest {
protected:
    // Hides the base class's Build, so that a test naming only a room and a pose also gets the
    // listeners. They are attached once the scene exists, so anything sent while it was being
    // built is missing from graphEvents and anchored, and the counts start from the finished
    // scene.
    void Build(platform::SimulatedRoom room, platform::Pose start) {
        ArModuleTest::Build(std::move(room), start, false, false);
        creation = &scene->Resolve<ARCreationManager>();
        // EventSent is reached through the class and not through this scene, and the callback
        // captures this fixture. The connection therefore has to be released before the fixture
        // goes, which the destructor does.
        graphListener = engine::FlowGraphController::EventSent().Subscribe(
            [this](const std::string& name) { graphEvents.push_back(name); });
        anchorSignal = bus.Subscribe<TrelkSignals::Anchors::SessionAnchorGeneratedSignal>(
            [this](const TrelkSignals::Anchors::SessionAnchorGeneratedSignal& signal) {
                anchored.push_back(signal.SessionAnchor);
            });
    }
    // The pointer behaviours are static as well. Resetting them keeps the values left by one
    // test's scene from being seen by the next test.
    ~CreationSurfaceTest() override {
        graphListener.Release();
        engine::ManipulationPointers::Reset();
    }
    // Scanning as the flow starts it: the init view hides, the scanning view is shown.
    void StartScanning() {
        // The flag has to be cleared before the signal is fired, because the signal's handler
        // picks the view by it. With the flag untouched the same signal sends
        // ShowFirstTimeScanningView and leaves plane detection off, as the first test shows.
        appController->SetFirstTimeScanning(false);
        bus.Fire(TrelkSignals::Core::AppInitViewHiddenSignal{});
    }
    [[nodiscard]] platform::ArPlaneManager& PlaneManager() const {
        return *objects.origin->GetComponent<platform::ArPlaneManager>();
    }
    // Counts exact matches since Build, so a test can tell an event sent once from one sent twice.
    // The cast to int lets the result be compared with plain literals without a signed/unsigned
    // mismatch.
    [[nodiscard]] int Sent(const std::string& name) const {
        return static_cast<int>(std::count(graphEvents.begin(), graphEvents.end(), name));
    }
    // Keeps the position of the door viewpoint and only pitches the camera, to ten degrees short
    // of straight up, so that the centre of the view meets none of the planes found so far. The
    // frame afterwards lets the scene take in the new pose before a test taps.
    void LookAtCeiling() {
        platform::Pose up = Viewpoint(device->Room(), "Door");
        up.rotation = engine::Quaternion::Euler(-80, 0, 0);
        device->SetCameraPose(up);
        Frames(1);
    }

    ARCreationManager* creation = nullptr;
    std::vector<std::string> graphEvents;
    engine::Connection graphListener;
    engine::Connection anchorSignal;
    // The anchors carried by the signal, in order of arrival. Comparing the whole list with one
    // expected pointer checks both that the signal came once and that it carried the right anchor.
    std::vector<platform::ArAnchor*> anchored;
};

TEST_F(CreationSurfaceTest, TheSceneStartsWithDetectionOffAndTheScanningViewTurnsItOn) {
    Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"));
    EXPECT_EQ(appController->CurrentMode(), AppMode::Creation);
    EXPECT_FALSE(PlaneManager().Enabled());
    EXPECT_FALSE(objects.origin->GetComponent<platform::ArPointCloudManager>()->Enabled());
    EXPECT_EQ(focalTarget->FocalState(), FocalTargetState::Finding);
    EXPECT_EQ(engine::ManipulationPointers::GazePointerBehavior(),
              engine::PointerBehavior::AlwaysOff);
    EXPECT_EQ(engine::ManipulationPointers::HandRayPointerBehavior(engine::Handedness::Left),
              engine::PointerBehavior::AlwaysOff);
    EXPECT_EQ(engine::ManipulationPointers::GrabPointerBehavior(engine::Handedness::Right),
              engine::PointerBehavior::AlwaysOff);
    // Planes take a number of frames to be found even when detection is on, so an empty list after
    // a frame or two would prove nothing. 120 frames are two seconds at 60 frames a second.
    Frames(120);
    EXPECT_TRUE(device->Planes().empty()) << "detection ran before scanning started";

    // First time: the first-time scanning view, and nothing switches on yet.
    bus.Fire(TrelkSignals::Core::AppInitViewHiddenSignal{});
    EXPECT_EQ(Sent("ShowFirstTimeScanningView"), 1);
    EXPECT_FALSE(PlaneManager().Enabled());
    // Fires the same signal a second time, now with the first-time flag cleared. The different
    // outcome therefore comes from the flag alone.
    StartScanning();
    EXPECT_EQ(Sent("ShowScanningView"), 1);
    EXPECT_TRUE(PlaneManager().Enabled());
    EXPECT_TRUE(UntilPlanes());
}

// Taps straight after scanning starts, without waiting for planes. Unlike a tap that misses planes
// already found, which is counted as an outside tap, this one must leave no analytics event at
// all.
TEST_F(CreationSurfaceTest, ATapWithNoPlaneTrackedDoesNothingAtAll) {
    Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"));
    StartScanning();
    Tap();
    EXPECT_EQ(creation->SessionAnchor(), nullptr);
    EXPECT_TRUE(analytics.events.empty());
}

TEST_F(CreationSurfaceTest, ATapOnAPlaneMakesTheOneSessionAnchorAndClosesScanning) {
    Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"));
    StartScanning();
    ASSERT_TRUE(RunUntil([&] { return PlaneOn("Floor") != nullptr; }));
    Frames(1);
    // The hit is read before the tap and serves as the expected pose. The tap itself stops plane
    // detection and locks the reticle, so a hit taken later would not show what the tap had to
    // work with.
    platform::ArRaycastHit aim;
    ASSERT_TRUE(helper->IsUserLookingAtPlane(aim, TrackableType::PlaneWithinPolygon));

    Tap({500, 1100});  // anywhere: the reticle aims
    platform::ArAnchor* anchor = creation->SessionAnchor();
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor->GetGameObject().Name(), "SessionAnchor");
    EXPECT_TRUE(ApproxEqual(anchor->GetTransform().Position(), aim.pose.position, 1e-4f));
    EXPECT_TRUE(SameRotation(anchor->GetTransform().Rotation(), aim.pose.rotation));
    EXPECT_EQ(anchor->GetTransform().LocalScale(), Vector3::One());
    EXPECT_EQ(anchored, std::vector<platform::ArAnchor*>{anchor});
    EXPECT_EQ(analytics.Count("create_trelk_plane_inside_tapped"), 1);
    EXPECT_EQ(analytics.Count("create_trelk_plane_outside_tapped"), 0);
    EXPECT_EQ(Sent("ShowCreationTools"), 1);
    EXPECT_EQ(focalTarget->FocalState(), FocalTargetState::FoundAndLocked);
    EXPECT_TRUE(ApproxEqual(focalTarget->FoundState()->GetTransform().Position(), aim.pose.position,
                            1e-3f));
    // Plane detection stops at once, while the planes already found stay visible for the fade. The
    // next two checks depend on that difference.
    EXPECT_FALSE(PlaneManager().Enabled());
    // The planes fade over the setting's duration, then go.
    EXPECT_TRUE(PlaneOn("Floor")->GetGameObject().ActiveSelf());
    // The limit turns the fade's seconds into frames at 60 a second and adds three spare ones: a
    // fade of 0.5 s would allow 30 + 3 = 33 frames. The plane is still looked up after the fade,
    // so its object must be switched off and not destroyed.
    EXPECT_TRUE(RunUntil([&] { return !PlaneOn("Floor")->GetGameObject().ActiveSelf(); },
                         static_cast<int>(creationSettings.PlaneFadeDuration * 60) + 3));
    // The anchor registered with the session and holds.
    EXPECT_TRUE(anchor->IsRegistered());

    // A second tap is ignored.
    Tap();
    EXPECT_EQ(creation->SessionAnchor(), anchor);
    EXPECT_EQ(anchored.size(), 1u);
    // Counts events of any name, so a second tap reported as an outside tap would fail here too.
    EXPECT_EQ(analytics.events.size(), 1u);
}

TEST_F(CreationSurfaceTest, ATapWithTheReticleOffThePlanesIsReportedAndMakesNoAnchor) {
    Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"));
    StartScanning();
    ASSERT_TRUE(UntilPlanes());
    // Planes are known by now, but the reticle is no longer on one. That makes this tap a reported
    // miss, where a tap before the first plane is silent.
    LookAtCeiling();
    Tap();
    EXPECT_EQ(creation->SessionAnchor(), nullptr);
    EXPECT_EQ(analytics.Count("create_trelk_plane_outside_tapped"), 1);
    EXPECT_EQ(analytics.Count("create_trelk_plane_inside_tapped"), 0);
    EXPECT_TRUE(PlaneManager().Enabled()) << "scanning goes on";
}

TEST_F(CreationSurfaceTest, ATapOnAButtonOverTheCameraViewIsIgnored) {
    Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"));
    StartScanning();
    ASSERT_TRUE(UntilPlanes());
    auto canvas = engine::CreateCanvas("Overlay");
    auto button = engine::CreateUiObject("Button", canvas->GetGameObject());
    button->AddComponent<engine::UiImage>();
    auto rect = button->GetComponent<engine::RectTransform>();
    // With both anchors in the corner, the position is a fixed offset from it. The button is 120
    // wide and high at (100, 100), so whatever its pivot it reaches no further than 220 on either
    // axis, and the second tap at (400, 600) is clear of it.
    rect->SetAnchors({0, 0}, {0, 0});
    rect->SetAnchoredPosition({100, 100});
    rect->SetSizeDelta({120, 120});
    Frames(1);
    Tap({100, 100});
    EXPECT_EQ(creation->SessionAnchor(), nullptr);
    EXPECT_TRUE(analytics.events.empty());
    // Beside the button the same tap works.
    Tap({400, 600});
    // Success here also shows that the ignored tap did not use up the one anchor the session may
    // have.
    EXPECT_NE(creation->SessionAnchor(), nullptr);
}

TEST_F(CreationSurfaceTest, TrackingLostAndFoundAgainMidScanTheTapWaitsForTracking) {
    Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"));
    StartScanning();
    ASSERT_TRUE(RunUntil([&] { return focalTarget->FocalState() == FocalTargetState::Found; }));
    // Remembered so that the plane seen after tracking returns can be told from a new plane at the
    // same place.
    const platform::TrackableId floor = PlaneOn("Floor")->GetTrackableId();
    const float now = static_cast<float>(device->DeviceTime());
    // Times are in the device's own clock, hence the offset from now. The entry at zero keeps the
    // time already passed as tracking; the loss begins 0.05 s from now, about three frames, and
    // ends after one second. The waits below follow from that: 10 frames cover the start of the
    // loss and 90 frames, 1.5 s, cover its end.
    device->SetTrackingTimeline({{0.0f, platform::TrackingPhase::Tracking},
                                 {now + 0.05f, platform::TrackingPhase::Lost},
                                 {now + 1.0f, platform::TrackingPhase::Tracking}});
    ASSERT_TRUE(
        RunUntil([&] { return focalTarget->FocalState() == FocalTargetState::Finding; }, 10));
    EXPECT_EQ(objects.session->State(), platform::ArSessionState::Limited);
    Tap();
    EXPECT_EQ(creation->SessionAnchor(), nullptr);
    // The floor was found before tracking was lost, so the tap is counted as a miss and not passed
    // over in silence.
    EXPECT_EQ(analytics.Count("create_trelk_plane_outside_tapped"), 1);

    ASSERT_TRUE(RunUntil([&] { return focalTarget->FocalState() == FocalTargetState::Found; }, 90));
    EXPECT_EQ(PlaneOn("Floor")->GetTrackableId(), floor) << "the plane came back under another id";
    Tap();
    ASSERT_NE(creation->SessionAnchor(), nullptr);
    EXPECT_EQ(analytics.Count("create_trelk_plane_inside_tapped"), 1);
}

// --- placement ---------------------------------------------------------------------------

class PlacementTest : public CreationSurfaceTest {
protected:
    // Starts a placement and steps frames until its task ends. The wait uses EXPECT because ASSERT
    // cannot be used in a function that returns a value. Result is taken from the moved task,
    // handing the object to the caller; a placement that failed throws there.
    engine::Handle<engine::GameObject> Place() {
        auto task = placement->PlaceContent(AssetReference{"Box"});
        EXPECT_TRUE(RunUntil([&] { return task.IsCompleted(); }, 50'000'000));
        return std::move(task).Result();
    }
    // Reads back which asset the object was made from. The object must carry a
    // TrelkTemplateStickerObject; a missing key becomes an empty string, which then fails the
    // comparison with "Box".
    static std::string KeyOf(engine::GameObject& object) {
        auto sticker = object.GetComponent<TrelkTemplateStickerObject>();
        return sticker->TemplateStickerContent()->RuntimeKey.AsString().value_or("");
    }
};

TEST_F(PlacementTest, OnAFloorSeenFromTheSouthTheObjectLiesFlatFacingNorth) {
    Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"));
    StartScanning();
    ASSERT_TRUE(RunUntil([&] { return focalTarget->FocalState() == FocalTargetState::Found; }));
    platform::ArRaycastHit aim;
    ASSERT_TRUE(helper->IsUserLookingAtPlane(aim, TrackableType::PlaneWithinPolygon));
    // The expected directions and the parent anchor below are those of the floor, so the test
    // stops here if the view centre meets the table top instead.
    ASSERT_EQ(aim.trackable.Get(), PlaneOn("Floor"));
    engine::Handle<engine::GameObject> box = Place();
    ASSERT_TRUE(box);
    const engine::Transform& t = box->GetTransform();
    EXPECT_TRUE(ApproxEqual(t.Position(), aim.pose.position, 1e-4f));
    // The door is south of the aim: up points north (away), forward down into the floor.
    EXPECT_TRUE(ApproxEqual(t.Up(), Vector3::Forward(), 1e-4f)) << t.Up();
    EXPECT_TRUE(ApproxEqual(t.Forward(), Vector3::Down(), 1e-4f)) << t.Forward();
    // Under an anchor attached to the floor.
    auto anchor = t.Parent()->GetComponent<platform::ArAnchor>();
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->AttachedPlaneId(), PlaneOn("Floor")->GetTrackableId());
    EXPECT_EQ(KeyOf(*box), "Box");
}

TEST_F(PlacementTest, OnASlightlyTiltedWallTheObjectStandsExactlyUpright) {
    // An angle of -85 degrees where -90 would be upright makes the wall lean by five. Its normal
    // is about (0, 0.087, -0.996), enough to pass the 0.05 check below. With a feature density of
    // 0 the wall offers no feature points, which leaves the plane as the thing to aim at.
    const platform::SimulatedRoom room = platform::ParseRoom(R"({
        "room": "TiltedWall",
        "surfaces": [{"name": "Wall", "shape": "quad", "position": [0, 1.5, 2], "euler": [-85, 0, 0],
                      "size": [4, 3], "featureDensity": 0}],
        "planes": [{"name": "Wall", "alignment": "vertical", "position": [0, 1.5, 2],
                    "euler": [-85, 0, 0], "polygon": [[-2, -1.5], [2, -1.5], [2, 1.5], [-2, 1.5]]}]
    })",
                                                             "tilted.json");
    // The camera stands off centre and is turned five degrees, so its forward is about (0.087, 0,
    // 0.996). An object that simply copied the camera's direction would miss the final check,
    // which expects (0, 0, 1) to within 1e-5.
    Build(room, {{0.3f, 1.4f, 0.0f}, engine::Quaternion::Euler(0, 5, 0)});
    StartScanning();
    ASSERT_TRUE(RunUntil([&] { return focalTarget->FocalState() == FocalTargetState::Found; }));
    engine::Handle<engine::GameObject> box = Place();
    ASSERT_TRUE(box);
    const engine::Transform& t = box->GetTransform();
    EXPECT_EQ(PlaneOn("Wall")->Alignment(), platform::PlaneAlignment::Vertical);
    EXPECT_GT(std::abs(PlaneOn("Wall")->Normal().y), 0.05f) << "the wall should lean";
    EXPECT_TRUE(ApproxEqual(t.Up(), Vector3::Up(), 1e-5f)) << t.Up();
    EXPECT_NEAR(t.Forward().y, 0.0f, 1e-5f);
    // Into the wall: against the wall's normal, taken level.
    Vector3 level = PlaneOn("Wall")->Normal();
    // Dropping the height and normalising turns (0, 0.087, -0.996) into (0, 0, -1); negated, that
    // is the level direction into the wall.
    level.y = 0;
    EXPECT_NEAR(Vector3::Dot(t.Forward(), -level.Normalized()), 1.0f, 1e-5f);
}

TEST_F(PlacementTest, WithFeaturePointsOffAPointUnderTheCentreGivesAnObjectInFrontOfTheUser) {
    Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"));
    auto& points = *objects.origin->GetComponent<platform::ArPointCloudManager>();
    StartScanning();
    // StartScanning switched detection on, so this has to come after it. The point cloud goes on
    // filling without the planes.
    PlaneManager().SetEnabled(false);  // no plane may appear under the centre
    ASSERT_TRUE(RunUntil([&] { return !points.Trackables().empty(); }));
    const platform::Pose camera = device->CameraPose();
    const Vector3 point = points.Trackables().front()->Positions().front();
    // The camera pose and the point are both in session space, while SetCameraPose takes a pose in
    // the room. The new pose, same position but turned towards the point, is therefore converted
    // before it is set.
    device->SetCameraPose(device->SessionToRoom(
        {camera.position, engine::Quaternion::LookRotation(point - camera.position)}));
    Frames(2);
    // Establishes that a feature point really is under the centre. Without this, the Finding state
    // below could simply mean that there was nothing to hit.
    ASSERT_TRUE(helper->IsUserLookingAtPlane(TrackableType::FeaturePoint)) << "no point to aim at";
    ASSERT_TRUE(device->Planes().empty());

    focalTarget->SetTrackingTypes(TrackableType::PlaneWithinPolygon);
    Frames(1);
    ASSERT_EQ(focalTarget->FocalState(), FocalTargetState::Finding);
    engine::Handle<engine::GameObject> box = Place();
    ASSERT_TRUE(box);
    const engine::Transform& t = box->GetTransform();
    // At the searching visual, one metre in front of the camera, with an anchor of its own.
    EXPECT_EQ(t.Parent(), nullptr);
    EXPECT_TRUE(box->GetComponent<platform::ArAnchor>());
    const engine::Transform& eye = objects.camera->GetTransform();
    // Forward has length one, so adding it to the eye's position gives the spot exactly one metre
    // ahead.
    EXPECT_TRUE(ApproxEqual(t.Position(), eye.Position() + eye.Forward(), 1e-3f));
    EXPECT_TRUE(ApproxEqual(t.Forward(), eye.Forward(), 1e-3f));
    EXPECT_EQ(KeyOf(*box), "Box");

    // With feature points on, the same aim places at the point itself.
    focalTarget->SetTrackingTypes(TrackableType::PlaneWithinPolygon | TrackableType::FeaturePoint);
    engine::Handle<engine::GameObject> onPoint = Place();
    ASSERT_TRUE(onPoint);
    EXPECT_EQ(onPoint->GetTransform().Parent(), nullptr);
    EXPECT_TRUE(onPoint->GetComponent<platform::ArAnchor>());
    // The point is kept in session space and the object's position is in world space, so the point
    // is converted before the distance is taken.
    EXPECT_LT(Vector3::Distance(onPoint->GetTransform().Position(),
                                objects.origin->SessionToWorldPoint(point)),
              0.05f);
}

TEST_F(PlacementTest, ARefusedPlaneAnchorFailsThePlacementBeforeAnythingIsMade) {
    Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"));
    StartScanning();
    ASSERT_TRUE(RunUntil([&] { return PlaneOn("Floor") != nullptr; }));
    Frames(1);
    platform::ArRaycastHit aim;
    ASSERT_TRUE(helper->IsUserLookingAtPlane(aim, TrackableType::PlaneWithinPolygon));
    // Tracking holds up to the present moment and is limited from then on. The plane and the hit
    // were obtained while it was good, so only the request for an anchor meets the limited state.
    device->SetTrackingTimeline(
        {{0.0f, platform::TrackingPhase::Tracking},
         {static_cast<float>(device->DeviceTime()), platform::TrackingPhase::Limited}});
    Frames(1);
    // Calls the plane placement directly with the earlier hit, so the outcome does not depend on
    // what the reticle shows once tracking is limited.
    auto task = placement->SpawnOnPlane(AssetReference{"Box"}, *PlaneOn("Floor"), aim);
    ASSERT_TRUE(RunUntil([&] { return task.IsCompleted(); }, 10));
    // The failure is kept in the task and thrown when the result is asked for. Together with the
    // search for "Box" below, this shows that the error left no half-made object in the scene.
    EXPECT_THROW((void)std::move(task).Result(), ContentPlacementError);
    EXPECT_FALSE(engine::GameObject::Find("Box"));
}

}  // namespace
}  // namespace trelk::testing
