// The session framework's components on the simulated phone, in a scene stepped by the runtime:
// what the module sees of planes, hits, anchors, points, the camera and occlusion.

#include "engine/base/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Transform.h"
#include "platform/ar/ArAnchor.h"
#include "platform/ar/ArAnchorManager.h"
#include "platform/ar/ArCameraManager.h"
#include "platform/ar/ArOcclusionManager.h"
#include "platform/ar/ArPlane.h"
#include "platform/ar/ArPlaneManager.h"
#include "platform/ar/ArPlaneMeshVisualizer.h"
#include "platform/ar/ArPointCloud.h"
#include "platform/ar/ArPointCloudManager.h"
#include "platform/ar/ArRaycastManager.h"
#include "platform/ar/IArObjectTemplate.h"
#include "tests/platform/ar/ArTestSupport.h"
#include "tests/support/KeepConnection.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

using engine::Vector2;
using engine::Vector3;
using testing::ArScene;
using testing::NoImage;
using testing::Viewpoint;

// A plane visual as the module's template builds one: mesh, outline and the visualiser.
class PlaneVisualTemplate final : public IArObjectTemplate {
public:
    // Puts the new object under the parent the caller passes in and counts the call. The first
    // test compares that count with the number of planes, so it must rise once per object.
    engine::Handle<engine::GameObject> Create(engine::Transform& parent) override {
        ++created;
        auto object = engine::GameObject::Create("PlaneVisual", parent);
        object->AddComponent<engine::MeshFilter>();
        object->AddComponent<engine::MeshRenderer>();
        object->AddComponent<engine::LineRenderer>();
        object->AddComponent<ArPlaneMeshVisualizer>();
        return object;
    }
    int created = 0;
};

// Nothing is built in the constructor: a test calls Start first, and until then the scene and the
// manager pointers are null. The scene is a member, so it outlives the locals of a test body.
class ArSessionTest : public ::testing::Test {
protected:
    // The resolution is global to the process. ScreenCentre depends on it, and 540 by 1170 matches
    // the image size that NoImage gives the device.
    ArSessionTest() { engine::Screen::SetResolution(540, 1170); }
    // Restores the resolution found before this test, so the next one starts from the same state.
    // The members are destroyed after this body, so the scene is torn down with the old resolution
    // already back.
    ~ArSessionTest() override { engine::Screen::SetResolution(_width, _height); }

    // Loads the room, puts the device at the named viewpoint and looks up the managers on the
    // origin object. No frame has run when it returns, so a test can still subscribe or swap the
    // plane template before anything is detected. An unknown viewpoint name throws.
    void Start(const std::string& viewpoint = "Door") {
        const SimulatedRoom room = testing::LivingRoom();
        scene = std::make_unique<ArScene>(room, NoImage(Viewpoint(room, viewpoint)));
        planes = scene->objects.origin->GetComponent<ArPlaneManager>().Get();
        raycasts = scene->objects.origin->GetComponent<ArRaycastManager>().Get();
        anchors = scene->objects.origin->GetComponent<ArAnchorManager>().Get();
        points = scene->objects.origin->GetComponent<ArPointCloudManager>().Get();
    }

    // Steps the whole scene, not the device alone, and gives up after the given number of frames.
    // Callers have to check the result, because a wait that runs out leaves the lists they read
    // next empty.
    bool RunUntil(const std::function<bool()>& done, int frames = 600) {
        return scene->runtime->RunUntil(done, frames);
    }

    // For the 540 by 1170 screen this is (270, 585).
    Vector2 ScreenCentre() const {
        return {engine::Screen::Width() * 0.5f, engine::Screen::Height() * 0.5f};
    }

    // Owns the device, the runtime and the scene's objects. The pointers below borrow components
    // from it and are valid only while it lives.
    std::unique_ptr<ArScene> scene;
    ArPlaneManager* planes = nullptr;
    ArRaycastManager* raycasts = nullptr;
    ArAnchorManager* anchors = nullptr;
    ArPointCloudManager* points = nullptr;

private:
    // Member initialisers run before the constructor's body, so these two read the resolution
    // before it is replaced. Setting them in the body after SetResolution would save 540 by 1170
    // instead.
    int _width = engine::Screen::Width();
    int _height = engine::Screen::Height();
};

TEST_F(ArSessionTest, DevicePlanesBecomeObjectsUnderTheOriginMadeFromTheTemplate) {
    Start();
    auto visual = std::make_shared<PlaneVisualTemplate>();
    // Set before the first frame, so that the very first plane is already made from this template
    // and the count below can match.
    planes->SetPlanePrefab(visual);
    std::vector<ArPlane*> added;
    engine::testing::KeepConnection(
        planes->planesChanged.Subscribe([&](const ArPlanesChangedEventArgs& args) {
            added.insert(added.end(), args.added.begin(), args.added.end());
        }));
    ASSERT_TRUE(RunUntil([&] { return planes->TrackableCount() > 0; }));
    scene->runtime->Step();  // the visualiser builds in LateUpdate

    // Everything the device reported, once each, in its order.
    ASSERT_EQ(added.size(), scene->device->Planes().size());
    // One Create call per reported plane: none is built twice and none goes without a visual.
    EXPECT_EQ(visual->created, static_cast<int>(added.size()));
    EXPECT_EQ(planes->Trackables(), added);
    // Both lists have the same order, so their first entries describe the same plane and can be
    // compared field by field.
    ArPlane& plane = *planes->Trackables().front();
    const ArDevicePlane& source = scene->device->Planes().front();
    EXPECT_EQ(plane.GetTrackableId(), source.id);
    EXPECT_EQ(planes->GetPlane(source.id), &plane);
    // The plane hangs under the origin and keeps the device's pose as its local pose. Moving the
    // origin therefore moves the planes without touching their local values.
    EXPECT_EQ(plane.GetTransform().Parent(), &scene->objects.origin->GetTransform());
    EXPECT_EQ(plane.GetTransform().LocalPosition(), source.pose.position);
    EXPECT_EQ(plane.Alignment(), source.alignment);
    EXPECT_EQ(plane.Boundary(), source.boundary);
    EXPECT_TRUE(ApproxEqual(plane.Normal(), source.pose.Up()));
    // The template named the object "PlaneVisual"; the manager renames it after the plane's id.
    EXPECT_EQ(plane.GetGameObject().Name(), "ARPlane " + source.id.ToString());

    const auto& mesh = plane.GetComponent<engine::MeshFilter>()->SharedMesh();
    ASSERT_NE(mesh, nullptr);
    // One triangle per boundary edge, which means a fan round an inner point. A four-cornered
    // plane gives 4 * 3 = 12 indices, where a fan from one of its corners would give only 6.
    EXPECT_EQ(mesh->GetIndices().size(), source.boundary.size() * 3);
    const auto line = plane.GetComponent<engine::LineRenderer>();
    // One line position per corner. The loop flag closes the outline, so the first corner is not
    // repeated at the end.
    EXPECT_EQ(line->PositionCount(), static_cast<int>(source.boundary.size()));
    EXPECT_TRUE(line->Loop());
}

TEST_F(ArSessionTest, DisablingThePlaneManagerStopsDetection) {
    Start();
    ASSERT_TRUE(RunUntil([&] { return planes->TrackableCount() > 0; }));
    const int found = planes->TrackableCount();
    // Switching the manager off keeps the planes found so far; the count is compared with this one
    // at the end of the wait.
    planes->SetEnabled(false);
    int changes = 0;
    engine::testing::KeepConnection(
        planes->planesChanged.Subscribe([&](const ArPlanesChangedEventArgs&) { ++changes; }));
    // Brings another part of the room into view. Without the move, an absence of changes could
    // simply mean that there was nothing new to find.
    scene->device->SetCameraPose(Viewpoint(scene->device->Room(), "Window"));
    scene->runtime->RunFrames(120);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(planes->TrackableCount(), found);

    // The camera has not moved since, so a change arriving now shows that the switch was what held
    // detection back.
    planes->SetEnabled(true);
    EXPECT_TRUE(RunUntil([&] { return changes > 0; }));
}

TEST_F(ArSessionTest, RaycastsFromTheScreenCentreHitPlanesInWorldSpace) {
    Start();
    std::vector<ArRaycastHit> hits;
    // No frame has run yet, so there is no plane to hit.
    EXPECT_FALSE(raycasts->Raycast(ScreenCentre(), hits, TrackableType::PlaneWithinPolygon));
    ASSERT_TRUE(RunUntil([&] { return planes->TrackableCount() > 0; }));
    ASSERT_TRUE(raycasts->Raycast(ScreenCentre(), hits, TrackableType::PlaneWithinPolygon));
    EXPECT_EQ(hits.front().trackable.Get(), planes->Trackables().front());
    EXPECT_EQ(hits.front().hitType, TrackableType::PlaneWithinPolygon);

    // The session space sits where the origin object is.
    const Vector3 before = hits.front().pose.position;
    // Camera and planes both hang under the origin, so the centre ray meets the same spot of the
    // plane, shifted with it: a hit at (1, 0, 2) would now be at (6, 0, 2).
    scene->objects.origin->GetTransform().SetPosition({5, 0, 0});
    scene->runtime->Step();
    ASSERT_TRUE(raycasts->Raycast(ScreenCentre(), hits, TrackableType::PlaneWithinPolygon));
    EXPECT_TRUE(ApproxEqual(hits.front().pose.position, before + Vector3(5, 0, 0), 1e-3f));

    // The top of the screen looks at the wall, where no plane has been found yet.
    EXPECT_FALSE(raycasts->Raycast(Vector2(270, 1160), hits, TrackableType::PlaneWithinPolygon));
    // The list still held the hits of the previous call, so a miss has to clear it and not just
    // return false.
    EXPECT_TRUE(hits.empty());
}

TEST_F(ArSessionTest, TheCameraFollowsTheDeviceAndTakesItsLens) {
    Start();
    scene->runtime->Step();
    const auto camera = scene->objects.camera;
    const Pose pose = scene->device->CameraPose();
    // Compared in local space because the device reports its pose relative to the session, whose
    // place in the world is the origin's.
    EXPECT_EQ(camera->GetTransform().LocalPosition(), pose.position);
    EXPECT_EQ(camera->FieldOfView(), scene->device->VerticalFieldOfView());
    EXPECT_EQ(engine::Camera::Main(), camera.Get());
    // A single frame is not enough to start tracking; the state changes in one of the frames run
    // below.
    EXPECT_EQ(scene->objects.session->State(), ArSessionState::Initializing);
    ASSERT_TRUE(RunUntil([&] { return scene->objects.session->IsTracking(); }));
    EXPECT_EQ(camera->GetComponent<ArCameraManager>()->GetTrackingState(), TrackingState::Tracking);
}

TEST_F(ArSessionTest, AnchorsStayWhereTheyWerePutAndResetDropsThem) {
    Start();
    ASSERT_TRUE(RunUntil([&] { return planes->TrackableCount() > 0; }));
    ArPlane& plane = *planes->Trackables().front();
    // Off the centre in both x and z, so an anchor that merely took over the plane's own position
    // would fail the check.
    const Pose onPlane{plane.Center() + Vector3(0.1f, 0, 0.1f), plane.GetTransform().Rotation()};
    ArAnchor* attached = anchors->AttachAnchor(plane, onPlane);
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->AttachedPlaneId(), plane.GetTrackableId());
    EXPECT_TRUE(ApproxEqual(attached->GetTransform().Position(), onPlane.position));
    // The reset below destroys this anchor. A handle can be tested after that, a raw pointer
    // cannot.
    engine::Handle<ArAnchor> attachedHandle = attached;

    auto free = engine::GameObject::Create("Content");
    free->GetTransform().SetPosition({0.2f, 0.5f, 0.3f});
    engine::Handle<ArAnchor> freeAnchor = free->AddComponent<ArAnchor>();
    // Adding the component does not register the anchor; that happens in the next frame.
    EXPECT_FALSE(freeAnchor->IsRegistered());
    scene->runtime->Step();
    EXPECT_TRUE(freeAnchor->IsRegistered());
    EXPECT_EQ(freeAnchor->GetTrackingState(), TrackingState::Tracking);
    // The anchor attached to the plane and the one on the test's own object.
    EXPECT_EQ(anchors->Trackables().size(), 2u);
    // The anchor holds its object: moved away, the next frame puts it back.
    free->GetTransform().SetPosition({9, 9, 9});
    scene->runtime->Step();
    EXPECT_TRUE(ApproxEqual(free->GetTransform().Position(), {0.2f, 0.5f, 0.3f}, 1e-4f));

    scene->objects.session->Reset();
    scene->runtime->Step();
    EXPECT_FALSE(attachedHandle) << "the manager's own anchor outlived the reset";
    EXPECT_EQ(planes->TrackableCount(), 0);
    // The manager removes the anchor it made itself, but this one sits on an object the test
    // created, so it survives and only loses its registration.
    ASSERT_TRUE(freeAnchor);
    // Registered again once the new session tracks.
    ASSERT_TRUE(RunUntil([&] { return freeAnchor->IsRegistered(); }));
    EXPECT_EQ(scene->device->SessionNumber(), 2u);
}

TEST_F(ArSessionTest, AttachingIsRefusedWhileNotTracking) {
    Start();
    ASSERT_TRUE(RunUntil([&] { return planes->TrackableCount() > 0; }));
    // The second entry starts at the device's present time, so the very next step enters the
    // limited phase while the planes already found stay in the list.
    scene->device->SetTrackingTimeline(
        {{0.0f, TrackingPhase::Tracking},
         {static_cast<float>(scene->device->DeviceTime()), TrackingPhase::Limited}});
    scene->runtime->Step();
    EXPECT_EQ(scene->objects.session->State(), ArSessionState::Limited);
    EXPECT_EQ(anchors->AttachAnchor(*planes->Trackables().front(), {}), nullptr);
    std::vector<ArRaycastHit> hits;
    // Asks for every hit type, so the refusal cannot be down to a filter that left the plane out.
    EXPECT_FALSE(raycasts->Raycast(ScreenCentre(), hits, TrackableType::All));
}

TEST_F(ArSessionTest, ThePointCloudCarriesThePointsWhileItsManagerIsOn) {
    Start();
    int updates = 0;
    engine::testing::KeepConnection(
        points->pointCloudsChanged.Subscribe([&](ArPointCloud&) { ++updates; }));
    ASSERT_TRUE(RunUntil([&] { return !points->Trackables().empty(); }));
    ArPointCloud& cloud = *points->Trackables().front();
    EXPECT_FALSE(cloud.Positions().empty());
    // The two arrays run in parallel: the identifier at an index belongs to the position at that
    // index.
    EXPECT_EQ(cloud.Positions().size(), cloud.Identifiers().size());
    EXPECT_EQ(cloud.GetTrackableId(), scene->device->PointCloudId());
    EXPECT_EQ(cloud.GetTransform().Parent(), &scene->objects.origin->GetTransform());

    points->SetEnabled(false);
    const int before = updates;
    // A copy, not a reference, since a reference would follow the cloud and always compare equal.
    const auto kept = cloud.Identifiers();
    // A new view would bring different points, so unchanged identifiers mean the cloud was really
    // left alone.
    scene->device->SetCameraPose(Viewpoint(scene->device->Room(), "Sofa"));
    scene->runtime->RunFrames(10);
    EXPECT_EQ(updates, before);
    EXPECT_EQ(cloud.Identifiers(), kept);
}

TEST_F(ArSessionTest, OcclusionRequestsReachTheDeviceAndWhatRunsComesBack) {
    Start();
    auto occlusion = scene->objects.camera->GetComponent<ArOcclusionManager>();
    ASSERT_TRUE(occlusion->Descriptor().has_value());
    EXPECT_TRUE(occlusion->Descriptor()->environmentDepthImage);
    EXPECT_FALSE(occlusion->Descriptor()->humanSegmentationStencilImage);
    // These are only requests. The step below passes them to the device, and the current modes
    // then say what it runs: depth is supported and becomes Best, the stencil is not and stays
    // Disabled.
    occlusion->SetRequestedEnvironmentDepthMode(EnvironmentDepthMode::Best);
    occlusion->SetRequestedHumanStencilMode(HumanSegmentationStencilMode::Best);
    scene->runtime->Step();
    EXPECT_EQ(occlusion->CurrentEnvironmentDepthMode(), EnvironmentDepthMode::Best);
    EXPECT_EQ(occlusion->CurrentHumanStencilMode(), HumanSegmentationStencilMode::Disabled);

    // The descriptor is gone at once, while the session's state follows only with the next frame.
    scene->objects.session->SetDevice(nullptr);
    EXPECT_FALSE(occlusion->Descriptor().has_value());
    scene->runtime->Step();
    EXPECT_EQ(scene->objects.session->State(), ArSessionState::None);
}

}  // namespace
}  // namespace platform
