// The AR session helper and the plane and point visuals on the simulated phone: hit tests from
// the screen centre, plane fades, plane-template caching, focus colours, the point cloud's
// particles and the three toggles.

#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiObjects.h"
#include "module/ar/ARAllPointCloudPointsParticleVisualizer.h"
#include "module/ar/ARPlaneColorHandler.h"
#include "module/ar/ARPlaneFocusManager.h"
#include "module/ar/ARPlaneMeshFader.h"
#include "module/ar/EnvironmentDepthToggle.h"
#include "module/ar/HumanBodySegmentationToggle.h"
#include "module/ar/TrackableFeaturesToggle.h"
#include "module/core/TrelkUtils.h"
#include "platform/ar/ArOcclusionManager.h"
#include "platform/ar/ArPlane.h"
#include "platform/ar/ArPlaneManager.h"
#include "platform/ar/ArPointCloud.h"
#include "platform/ar/ArPointCloudManager.h"
#include "tests/module/ar/ArModuleTestSupport.h"

#include "engine/di/InjectGameObject.h"
#include <gtest/gtest.h>

namespace trelk::testing {
namespace {

using platform::TrackableType;

class ArSessionHelperTest : public ArModuleTest {
protected:
    [[nodiscard]] platform::ArPlaneManager& PlaneManager() const {
        return *objects.origin->GetComponent<platform::ArPlaneManager>();
    }
    [[nodiscard]] static float MeshAlpha(platform::ArPlane& plane) {
        auto fader = plane.GetComponent<ARPlaneMeshFader>();
        return fader->MeshMaterial()->GetColor(ARPlaneColorHandler::BaseColorId()).a;
    }
    // A toggle control on its own object, wired by the scene's context.
    template <typename T>
    engine::Handle<T> MakeToggle(bool initiallyOn = false) {
        auto object = engine::GameObject::Create("Toggle");
        object->AddComponent<engine::Toggle>()->SetIsOnWithoutNotify(initiallyOn);
        auto component = object->template AddComponent<T>();
        engine::InjectGameObject(*scene, *object);
        return component;
    }
};

TEST_F(ArSessionHelperTest, AMissIsFalseWithTheAllZeroHit) {
    platform::Pose ceiling = Viewpoint(LivingRoom(), "Door");
    ceiling.rotation = engine::Quaternion::Euler(-80, 0, 0);
    Build(LivingRoom(), ceiling);
    Frames(60);
    platform::ArRaycastHit hit;
    hit.distance = 7.0f;
    EXPECT_FALSE(helper->IsUserLookingAtPlane(hit, TrackableType::PlaneWithinPolygon |
                                                       TrackableType::FeaturePoint));
    EXPECT_EQ(hit.pose.position, engine::Vector3::Zero());
    EXPECT_EQ(hit.pose.rotation, engine::Quaternion(0, 0, 0, 0));
    EXPECT_EQ(hit.distance, 0.0f);
    EXPECT_EQ(hit.hitType, TrackableType::None);
    EXPECT_FALSE(hit.trackableId.IsValid());
    EXPECT_FALSE(hit.trackable);
    EXPECT_TRUE(ArSessionHelper::HitResults().empty());
}

TEST_F(ArSessionHelperTest, AHitSharesOneListAndHandsBackTheNearestPlane) {
    Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"));
    ASSERT_TRUE(RunUntil([&] { return PlaneOn("Floor") != nullptr; }));
    const std::vector<platform::ArRaycastHit>* hits = nullptr;
    ASSERT_TRUE(helper->IsUserLookingAtPlane(hits, TrackableType::PlaneWithinPolygon));
    EXPECT_EQ(hits, &ArSessionHelper::HitResults());
    platform::ArRaycastHit first;
    ASSERT_TRUE(helper->IsUserLookingAtPlane(first, TrackableType::PlaneWithinPolygon));
    EXPECT_EQ(first.trackable.Get(), PlaneOn("Floor"));
    EXPECT_NEAR(device->SessionToRoomPoint(first.pose.position).y, 0.0f, 1e-4f);
    EXPECT_EQ(helper->GetPlaneById(first.trackableId), PlaneOn("Floor"));
    EXPECT_EQ(helper->GetPlaneById(platform::TrackableId{9, 9}), nullptr);
}

TEST_F(ArSessionHelperTest, PlanesGetTheirVisualFromThePack) {
    Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"));
    ASSERT_TRUE(RunUntil([&] { return PlaneOn("Floor") != nullptr; }));
    Frames(1);
    platform::ArPlane& floor = *PlaneOn("Floor");
    ASSERT_TRUE(floor.GetComponent<ARPlaneColorHandler>());
    ASSERT_TRUE(floor.GetComponent<ARPlaneMeshFader>());
    auto mesh = floor.GetComponent<engine::MeshRenderer>();
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(floor.GetComponent<engine::LineRenderer>());
    // The handler's default colour is in the renderer's own block; the shared material is as
    // the template made it.
    engine::MaterialPropertyBlock block;
    mesh->GetPropertyBlock(block);
    EXPECT_EQ(block.GetColor(ARPlaneColorHandler::BaseColorId()),
              floor.GetComponent<ARPlaneColorHandler>()->CurrentColor());
    EXPECT_EQ(mesh->SharedMaterial()->GetColor(ARPlaneColorHandler::BaseColorId()),
              engine::Color::White());
}

TEST_F(ArSessionHelperTest, FadingOutSkipsPlanesWithoutFaderButSwitchesThemAllOffAfterTheDuration) {
    Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"));
    ASSERT_TRUE(RunUntil([&] { return Planes().size() >= 2; }));
    std::vector<platform::ArPlane*> planes = Planes();
    platform::ArPlane* bare = planes[1];
    engine::Object::DestroyImmediate(bare->GetComponent<ARPlaneMeshFader>().Get());
    helper->FadeOutActivePlanes(0.5f);
    // Just before the end: still on, the faded ones partly transparent.
    Frames(29);
    EXPECT_TRUE(PlaneManager().Enabled());
    EXPECT_TRUE(bare->GetGameObject().ActiveSelf());
    EXPECT_GT(MeshAlpha(*planes[0]), 0.0f);
    EXPECT_LT(MeshAlpha(*planes[0]), 1.0f);
    ASSERT_TRUE(RunUntil([&] { return !PlaneManager().Enabled(); }, 5));
    EXPECT_FLOAT_EQ(MeshAlpha(*planes[0]), 0.0f);
    for (platform::ArPlane* plane : planes) {
        EXPECT_FALSE(plane->GetGameObject().ActiveSelf());
    }
    EXPECT_GE(runtime->Delta() * 31, 0.5 - 1e-6);
}

TEST_F(ArSessionHelperTest, PlaneRenderingOffKeepsTheFirstTemplateUntilItIsOnAgain) {
    Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"));
    const auto original = PlaneManager().PlanePrefab();
    ASSERT_NE(original, nullptr);
    helper->TogglePlaneRendering(true);  // nothing cached: no change
    EXPECT_EQ(PlaneManager().PlanePrefab(), original);
    EXPECT_EQ(helper->CachedPlaneTemplate(), nullptr);

    helper->TogglePlaneRendering(false);
    helper->TogglePlaneRendering(false);
    EXPECT_EQ(PlaneManager().PlanePrefab(), nullptr);
    EXPECT_EQ(helper->CachedPlaneTemplate(), original);
    // Planes found meanwhile come without a visual.
    ASSERT_TRUE(UntilPlanes());
    Frames(1);
    EXPECT_FALSE(Planes().front()->GetComponent<engine::MeshRenderer>());

    helper->TogglePlaneRendering(true);
    EXPECT_EQ(PlaneManager().PlanePrefab(), original);
    EXPECT_EQ(helper->CachedPlaneTemplate(), nullptr);
}

TEST_F(ArSessionHelperTest, TheFocusedPlaneShowsItsSelectedColourAndTheOthersTheirDefault) {
    Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"));
    ASSERT_TRUE(RunUntil([&] { return PlaneOn("Floor") && PlaneOn("NorthWall"); }));
    Frames(1);  // the focus manager ticks with the planes in place
    auto color = [](platform::ArPlane* plane) {
        return plane->GetComponent<ARPlaneColorHandler>()->CurrentColor();
    };
    const auto floorHandler = PlaneOn("Floor")->GetComponent<ARPlaneColorHandler>();
    EXPECT_EQ(color(PlaneOn("Floor")), floorHandler->SelectedColor());
    EXPECT_EQ(color(PlaneOn("NorthWall")), floorHandler->DefaultColor());

    // Looking up at the ceiling: no plane under the centre, all default.
    platform::Pose up = Viewpoint(LivingRoom(), "Door");
    up.rotation = engine::Quaternion::Euler(-80, 0, 0);
    device->SetCameraPose(up);
    Frames(2);
    EXPECT_EQ(color(PlaneOn("Floor")), floorHandler->DefaultColor());
}

TEST_F(ArSessionHelperTest, PlanesAndPointsSwitchOnAndOffWithTheirObjects) {
    Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"));
    ASSERT_TRUE(UntilPlanes());
    auto& points = *objects.origin->GetComponent<platform::ArPointCloudManager>();
    ASSERT_TRUE(RunUntil([&] { return !points.Trackables().empty(); }));
    helper->EnableARPlanes(false, false);
    EXPECT_FALSE(PlaneManager().Enabled());
    EXPECT_TRUE(Planes().front()->GetGameObject().ActiveSelf());
    helper->ToggleARPlanes();
    EXPECT_TRUE(PlaneManager().Enabled());
    helper->EnableARPlanes(false, true);
    EXPECT_FALSE(Planes().front()->GetGameObject().ActiveSelf());
    helper->ToggleARPointCloud();
    EXPECT_FALSE(points.Enabled());
    EXPECT_FALSE(points.Trackables().front()->GetGameObject().ActiveSelf());
    helper->EnableARPointCloud(true);
    EXPECT_TRUE(points.Trackables().front()->GetGameObject().ActiveSelf());
}

TEST_F(ArSessionHelperTest, ResetDropsEverythingTheSessionFound) {
    Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"));
    ASSERT_TRUE(UntilPlanes());
    IArSessionReset& reset = *helper;
    const uint64_t session = device->SessionNumber();
    reset.ResetSession();
    Frames(1);
    EXPECT_TRUE(Planes().empty());
    EXPECT_EQ(device->SessionNumber(), session + 1);
    EXPECT_EQ(objects.session->State(), platform::ArSessionState::Initializing);
}

TEST_F(ArSessionHelperTest, ThePointCloudParticlesKeepEveryPointInModeAllAndOnlyTheLatestOtherwise) {
    Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"));
    auto& points = *objects.origin->GetComponent<platform::ArPointCloudManager>();
    ASSERT_TRUE(RunUntil([&] { return !points.Trackables().empty(); }));
    platform::ArPointCloud& cloud = *points.Trackables().front();
    auto visualizer = cloud.GetComponent<ARAllPointCloudPointsParticleVisualizer>();
    ASSERT_TRUE(visualizer) << "the cloud has no visual from the pack";
    auto particles = cloud.GetComponent<engine::ParticleSystem>();
    Frames(1);
    EXPECT_EQ(visualizer->TotalPointCount(), static_cast<int>(cloud.Positions().size()));
    EXPECT_EQ(particles->ParticleCount(), visualizer->TotalPointCount());
    EXPECT_TRUE(particles->Enabled());

    device->SetCameraPose(Viewpoint(LivingRoom(), "Sofa"));
    Frames(2);
    const int seenInView = static_cast<int>(cloud.Positions().size());
    EXPECT_GT(visualizer->TotalPointCount(), seenInView) << "points from the door view are kept";
    EXPECT_EQ(particles->ParticleCount(), visualizer->TotalPointCount());
    visualizer->SetMode(PointCloudMode::CurrentFrame);
    EXPECT_EQ(particles->ParticleCount(), seenInView);

    // Lost tracking: the cloud is not tracked and its particles hide.
    device->SetTrackingTimeline({{0.0f, platform::TrackingPhase::Tracking},
                                 {static_cast<float>(device->DeviceTime()) + 0.01f,
                                  platform::TrackingPhase::Lost}});
    Frames(3);
    EXPECT_EQ(cloud.GetTrackingState(), platform::TrackingState::None);
    EXPECT_FALSE(particles->Enabled());
}

TEST_F(ArSessionHelperTest, TheDepthToggleRequestsBestDepthOrNoneButNotInTheEditor) {
    Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"));
    auto& occlusion = *objects.camera->GetComponent<platform::ArOcclusionManager>();
    auto depth = MakeToggle<EnvironmentDepthToggle>();
    // Wiring set the control to its default (on).
    EXPECT_EQ(occlusion.RequestedEnvironmentDepthMode(), platform::EnvironmentDepthMode::Best);
    depth->GetComponent<engine::Toggle>()->SetIsOn(false);
    EXPECT_EQ(occlusion.RequestedEnvironmentDepthMode(), platform::EnvironmentDepthMode::Disabled);
    TrelkUtils::SetIsEditor(true);
    depth->GetComponent<engine::Toggle>()->SetIsOn(true);
    TrelkUtils::SetIsEditor(false);
    EXPECT_EQ(occlusion.RequestedEnvironmentDepthMode(), platform::EnvironmentDepthMode::Disabled);
}

class SegmentationToggleTest : public ArSessionHelperTest,
                               public ::testing::WithParamInterface<bool> {};

TEST_P(SegmentationToggleTest, HidesWithoutSupportAndReportsItsFirstChange) {
    const bool supported = GetParam();
    // The street corner's phone has body segmentation, the living room's has not.
    Build(supported ? StreetCorner() : LivingRoom(), Viewpoint(LivingRoom(), "Door"));
    auto segmentation = MakeToggle<HumanBodySegmentationToggle>();
    Frames(1);  // Start
    EXPECT_EQ(segmentation->GetGameObject().ActiveSelf(), supported);
    if (!supported) {
        return;
    }
    auto& occlusion = *objects.camera->GetComponent<platform::ArOcclusionManager>();
    auto toggle = segmentation->GetComponent<engine::Toggle>();
    toggle->SetIsOn(true);
    EXPECT_EQ(occlusion.RequestedHumanStencilMode(), platform::HumanSegmentationStencilMode::Best);
    EXPECT_EQ(occlusion.RequestedHumanDepthMode(), platform::HumanSegmentationDepthMode::Best);
    toggle->SetIsOn(false);
    EXPECT_EQ(occlusion.RequestedHumanStencilMode(),
              platform::HumanSegmentationStencilMode::Disabled);
    EXPECT_EQ(occlusion.RequestedHumanDepthMode(), platform::HumanSegmentationDepthMode::Disabled);
    EXPECT_EQ(analytics.Count("create_trelk_segmentation_tapped"), 1);
}

INSTANTIATE_TEST_SUITE_P(Devices, SegmentationToggleTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Supported" : "Unsupported"; });

TEST_F(ArSessionHelperTest, TheFeaturePointToggleSwitchesTheReticlesHitTypes) {
    Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"));
    auto features = MakeToggle<TrackableFeaturesToggle>();
    EXPECT_EQ(focalTarget->TrackingTypes(),
              TrackableType::PlaneWithinPolygon | TrackableType::FeaturePoint);
    features->GetComponent<engine::Toggle>()->SetIsOn(false);
    EXPECT_EQ(focalTarget->TrackingTypes(), TrackableType::PlaneWithinPolygon);
    features->EnableFeaturePointTracking();
    EXPECT_EQ(static_cast<int>(focalTarget->TrackingTypes()), 17);
}

TEST_F(ArSessionHelperTest, WithFeaturePointsOffTheReticleOnAPointOnlyGoesBackToFinding) {
    Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"));
    auto& points = *objects.origin->GetComponent<platform::ArPointCloudManager>();
    ASSERT_TRUE(RunUntil([&] { return !points.Trackables().empty(); }));
    // Aim the centre at a feature point before any plane is found.
    const platform::Pose camera = device->CameraPose();
    const engine::Vector3 point = points.Trackables().front()->Positions().front();
    device->SetCameraPose(device->SessionToRoom(
        {camera.position, engine::Quaternion::LookRotation(point - camera.position)}));
    focalTarget->SetFocalState(FocalTargetState::Finding);
    ASSERT_TRUE(RunUntil([&] { return focalTarget->FocalState() == FocalTargetState::Found; }, 5));
    ASSERT_TRUE(device->Planes().empty());

    auto features = MakeToggle<TrackableFeaturesToggle>(true);
    features->DisableFeaturePointTracking();
    Frames(1);
    EXPECT_EQ(focalTarget->FocalState(), FocalTargetState::Finding);
}

}  // namespace
}  // namespace trelk::testing
