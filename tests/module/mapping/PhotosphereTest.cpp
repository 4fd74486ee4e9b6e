// The photosphere sweep as the creation scene wires it: the pack's mapping-system template built
// by PhotosphereInstaller on a real catalogue, a camera that looks where each case says, and
// fixed-step frames at 60 or 30 frames per second.

#include "engine/animation/AnimationComponents.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorManager.h"
#include "engine/assets/AssetCatalog.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/base/log.h"
#include "engine/di/DiContext.h"
#include "engine/di/SignalBus.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Transform.h"
#include "module/ar/ArComponents.h"
#include "module/core/SignalsInstaller.h"
#include "module/core/TrelkSignals.h"
#include "module/mapping/LineRendererScroll.h"
#include "module/mapping/Photosphere.h"
#include "module/mapping/PhotosphereInstaller.h"
#include "module/mapping/PhotosphereRaycastListener.h"
#include "module/mapping/PhotosphereRaycasting.h"
#include "tests/support/ScratchFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace trelk::testing {
namespace {

using engine::Quaternion;
using engine::Vector3;
namespace Signals = TrelkSignals::Photosphere;

// Drives the photosphere sweep frame by frame and checks placement, gaze order, delay, fill rate,
// arrows and guide line. A test calls Build first, which writes a one-entry catalogue, wires the
// scene and fills the raw pointers; until then they are null. Place or mapping->Setup then
// positions the sphere, and Gaze turns the camera and steps the runtime until an indicator is
// discovered. Progress is read both from the listeners and from the signals on the shared bus,
// which Build's subscriptions collect into discovered and completed. DisableSystem followed by
// another Setup begins a new sweep within the same scene.
class PhotosphereSweepTest : public ::testing::Test {
protected:
    // Takes the frame length in seconds so that a test can choose its frame rate, for example 1.0
    // / 30 for 30 frames per second. It is called from the test body, not from SetUp, because the
    // runtime receives the step when it is constructed.
    void Build(double delta = engine::testing::Runtime::DefaultDelta) {
        folder = scratch.Path();
        std::filesystem::copy_file(std::filesystem::path(TRELK_SOURCE_DIR) /
                                       "assets/sources/templates/PhotosphereMappingSystem.json",
                                   folder / "PhotosphereMappingSystem.json");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the catalogue is created on the same folder.
        std::ofstream(folder / "catalog.json")
            << R"({"format": 1, "entries": [{"key": "PhotosphereMappingSystem", "type": "template",
                  "file": "PhotosphereMappingSystem.json"}]})";

        runtime = std::make_unique<engine::testing::Runtime>(delta);
        animators = std::make_unique<engine::AnimatorManager>(runtime->Loop());
        catalog =
            std::make_unique<engine::AssetCatalog>(engine::AssetCatalogSettings{folder, {}, {}});
        // The component types are registered before scene->Build(), since the installer builds the
        // template from this catalogue and the template's components have to be known by then.
        engine::RegisterEngineComponents(catalog->Components());
        engine::RegisterAnimationComponents(catalog->Components());
        RegisterArComponents(catalog->Components());
        SignalsInstaller::Install(bus);
        // Subscribed before the scene is built, so signals are recorded from the very start. The
        // returned connections are kept in subscriptions until TearDown clears them.
        subscriptions.push_back(bus.Subscribe<Signals::IndicatorDiscoveredSignal>(
            [this](const Signals::IndicatorDiscoveredSignal& s) {
                discovered.push_back(s.IndicatorDiscovered);
            }));
        subscriptions.push_back(bus.Subscribe<Signals::PhotosphereCompletedSignal>(
            [this](const Signals::PhotosphereCompletedSignal&) { ++completed; }));

        auto cameraObject = engine::GameObject::Create("Main Camera");
        camera = cameraObject->AddComponent<engine::Camera>().Get();

        scene = std::make_unique<engine::DiContext>("Creation", nullptr, &runtime->Loop());
        scene->BindInstance<engine::SignalBus>(bus);
        scene->BindInstance<engine::AssetCatalog>(*catalog);
        scene->AddInstaller<PhotosphereInstaller>();
        scene->Build();
        // The same sweep is reached two ways: tests drive it through the interface and inspect it
        // through the concrete Photosphere. Both pointers are borrowed from the scene and dangle
        // once it is reset.
        mapping = &scene->Resolve<IMappingSystem>();
        photosphere = &scene->Resolve<Photosphere>();
        raycasting = photosphere->Raycasting();
    }

    void TearDown() override {
        // The callbacks capture this, so they go first. The scene follows because it was given the
        // runtime's loop and the catalogue by reference, and the animators precede the runtime
        // whose loop they were built on.
        subscriptions.clear();
        scene.reset();
        animators.reset();
        runtime.reset();
        catalog.reset();
    }

    // Places the sweep for content `distance` metres ahead of a camera at the origin looking
    // along +Z, with the gaze tests on at once.
    void Place(float distance = 1.0f) {
        camera->GetTransform().SetPositionAndRotation(Vector3::Zero(), Quaternion::Identity());
        mapping->Setup(camera, 0.0f, {0.0f, 0.0f, distance});
        // One frame is run so that the sweep has been updated once before a test reads it or turns
        // the camera.
        runtime->Step();
    }

    // Turns the camera (where it stands) to look at the indicator's centre.
    void LookAt(const PhotosphereRaycastListener& indicator) {
        // Only the rotation changes. The eye keeps its position, so a test may move the camera
        // first and then aim it from there.
        engine::Transform& eye = camera->GetTransform();
        eye.SetPositionAndRotation(
            eye.Position(),
            Quaternion::LookRotation(indicator.GetTransform().Position() - eye.Position()));
    }

    // Gazes at the indicator until it is discovered; the frames that filled it.
    int Gaze(PhotosphereRaycastListener& indicator, int maxFrames = 120) {
        // The camera is aimed once, before the loop, so the indicator must stay where it is while
        // the frames run.
        LookAt(indicator);
        int filling = 0;
        for (int i = 0; i < maxFrames && !indicator.IsDiscovered(); ++i) {
            runtime->Step();
            // Frames spent before any filling are left out, while the frame that completes the
            // fill is counted. A result of 0 means that nothing filled within maxFrames, or that
            // the indicator was already discovered on entry.
            if (indicator.FillAmount() > 0.0f) {
                ++filling;
            }
        }
        return filling;
    }

    // Index 0 is the first indicator, 1 the right one and 2 the left one, which is also the order
    // in which they can be found.
    PhotosphereRaycastListener& Indicator(int index) { return *raycasting->Listeners().at(index); }

    engine::testing::ScratchFolder scratch;
    std::filesystem::path folder;
    engine::ScopedLogCapture log;
    std::unique_ptr<engine::testing::Runtime> runtime;
    std::unique_ptr<engine::AnimatorManager> animators;
    std::unique_ptr<engine::AssetCatalog> catalog;
    engine::SignalBus bus;
    std::vector<engine::Connection> subscriptions;
    std::vector<int> discovered;
    int completed = 0;
    engine::Camera* camera = nullptr;
    std::unique_ptr<engine::DiContext> scene;
    IMappingSystem* mapping = nullptr;
    Photosphere* photosphere = nullptr;
    PhotosphereRaycasting* raycasting = nullptr;
};

TEST_F(PhotosphereSweepTest, IsBuiltHiddenAndPlacedBetweenTheCameraAndTheContent) {
    Build();
    EXPECT_FALSE(photosphere->GetGameObject().ActiveSelf());
    ASSERT_EQ(raycasting->VisualIndicatorsCount(), 3);

    struct Case {
        float distance;
        float expectedDistance;
        float expectedScale;
    };
    // The sphere sits three quarters of the way; its scale is the distance within [0.25, 5].
    for (const Case& item :
         {Case{10.0f, 7.5f, 5.0f}, Case{0.2f, 0.15f, 0.25f}, Case{2.0f, 1.5f, 2.0f}}) {
        const Quaternion turn = Quaternion::Euler(10.0f, 30.0f, 0.0f);
        const Vector3 eye{1.0f, 1.5f, -2.0f};
        camera->GetTransform().SetPositionAndRotation(eye, turn);
        // The content lies exactly on the camera's line of sight, so the sphere's rotation can be
        // compared with turn itself. No frame is run, so the placement must be done within Setup
        // and not wait for the 2 second delay.
        mapping->Setup(camera, 2.0f, eye + turn * Vector3{0.0f, 0.0f, item.distance});
        const engine::Transform& sphere = photosphere->GetTransform();
        EXPECT_TRUE(photosphere->GetGameObject().ActiveSelf());
        // With content 10 m away the sphere is 7.5 m from the eye and its scale stops at 5; at 0.2
        // m it is 0.15 m away and the scale is raised to 0.25; at 2 m the scale is the distance
        // itself.
        EXPECT_NEAR(Vector3::Distance(sphere.Position(), eye), item.expectedDistance, 1e-4f)
            << item.distance;
        EXPECT_NEAR(sphere.LocalScale().x, item.expectedScale, 1e-5f) << item.distance;
        EXPECT_NEAR(sphere.LocalScale().z, item.expectedScale, 1e-5f) << item.distance;
        EXPECT_LT(Quaternion::Angle(sphere.Rotation(), turn), 0.01f) << item.distance;
    }
}

TEST_F(PhotosphereSweepTest, IndicatorsFillOnlyInTheOrderFirstRightLeftAndCompleteOnce) {
    Build();
    Place();
    PhotosphereRaycastListener& first = Indicator(0);
    PhotosphereRaycastListener& right = Indicator(1);
    PhotosphereRaycastListener& left = Indicator(2);
    EXPECT_EQ(first.GetGameObject().Name(), "IndicatorFirst");

    // Before the first is found the side ones cannot fill: their colliders are off.
    EXPECT_EQ(Gaze(right, 60), 0);
    EXPECT_EQ(Gaze(left, 60), 0);
    EXPECT_GT(Gaze(first), 0);
    EXPECT_EQ(raycasting->Discovered(), 1);
    // A found indicator's collider is switched off.
    EXPECT_FALSE(first.BoxCollider()->Enabled());
    EXPECT_EQ(Gaze(left, 60), 0) << "the left one before the right one";
    EXPECT_GT(Gaze(right), 0);
    EXPECT_GT(Gaze(left), 0);

    // The signal carries the running count of finds, not an index, so it starts at 1.
    EXPECT_THAT(discovered, ::testing::ElementsAre(1, 2, 3));
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(raycasting->DoRaycast());
    EXPECT_TRUE(log.Contains("[PhotosphereRaycasting] Photosphere OnPhotosphereCompleted"));

    // Further gazing, and a new placement without a reset, change nothing.
    Gaze(first, 30);
    // Setup alone keeps the finished state: the count stays 3 and no second completion is sent.
    // Clearing it takes DisableSystem.
    mapping->Setup(camera, 0.0f, {0.0f, 0.0f, 1.0f});
    Gaze(right, 30);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(raycasting->Discovered(), 3);
}

TEST_F(PhotosphereSweepTest, DisablingThenSettingUpStartsACleanSweep) {
    Build();
    Place();
    Gaze(Indicator(0));
    Gaze(Indicator(1));
    mapping->DisableSystem();
    EXPECT_FALSE(photosphere->GetGameObject().ActiveSelf());
    Place();
    EXPECT_EQ(raycasting->Discovered(), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Indicator(i).FillAmount(), 0.0f) << i;
        // Only the first indicator can be hit after the reset, although the first two had been
        // found and the sweep had moved on to the third.
        EXPECT_EQ(Indicator(i).BoxCollider()->Enabled(), i == 0) << i;
    }
    Gaze(Indicator(0));
    Gaze(Indicator(1));
    Gaze(Indicator(2));
    // Five finds were made in total, but the abandoned sweep stopped at two, so only the second
    // one completes.
    EXPECT_EQ(completed, 1);
}

TEST_F(PhotosphereSweepTest, TheGazeTestsWaitForTheDelayOfTheLatestSetup) {
    Build();
    camera->GetTransform().SetPositionAndRotation(Vector3::Zero(), Quaternion::Identity());
    mapping->Setup(camera, 2.0f, {0.0f, 0.0f, 1.0f});
    LookAt(Indicator(0));
    runtime->RunFrames(60);
    // A second setup a second in restarts the full delay.
    mapping->Setup(camera, 2.0f, {0.0f, 0.0f, 1.0f});
    LookAt(Indicator(0));
    // Had the first delay still counted, gaze tests would have begun 60 frames after the second
    // setup. At 110 frames, about 1.83 seconds, the restarted 2 seconds are not over; the 20
    // further frames reach past 120.
    runtime->RunFrames(110);
    EXPECT_EQ(Indicator(0).FillAmount(), 0.0f);
    EXPECT_TRUE(runtime->RunUntil([&] { return Indicator(0).FillAmount() > 0.0f; }, 20));
}

// The own-angle test: the camera centred on the indicator but standing off its axis.
TEST_F(PhotosphereSweepTest, AnIndicatorSeenFromTooFarToItsSideNeverFills) {
    Build();
    struct Case {
        float sideAngle;
        bool fills;
    };
    for (const Case& item : {Case{45.0f, false}, Case{35.0f, true}}) {
        // Puts the camera back at the origin, so each case starts from the same indicator pose
        // whatever the previous one did.
        Place();
        PhotosphereRaycastListener& first = Indicator(0);
        const engine::Transform& face = first.GetTransform();
        // Stand 1.5 m from the indicator, turned `sideAngle` from its backward axis.
        const Vector3 offset =
            Quaternion::AngleAxis(item.sideAngle, face.Up()) * (-face.Forward()) * 1.5f;
        camera->GetTransform().SetPositionAndRotation(face.Position() + offset,
                                                      Quaternion::LookRotation(-offset));
        // A full fill takes 15 frames at this rate, so 60 leave ample time and a failure to fill
        // comes from the angle.
        runtime->RunFrames(60);
        EXPECT_EQ(first.IsDiscovered(), item.fills) << item.sideAngle;
        // The camera faces the indicator squarely in both cases, so only the side angle can
        // explain the different outcomes.
        EXPECT_NEAR(first.CameraAngle(), 0.0f, 0.5f) << item.sideAngle;
        mapping->DisableSystem();
    }
}

// The parameter pairs a frame rate with the number of filling frames expected at that rate.
class PhotosphereFillRateTest : public PhotosphereSweepTest,
                                public ::testing::WithParamInterface<std::pair<double, int>> {};

TEST_P(PhotosphereFillRateTest, ASteadyGazeFillsInAQuarterOfASecond) {
    const auto [framesPerSecond, frames] = GetParam();
    Build(1.0 / framesPerSecond);
    Place();
    EXPECT_EQ(Gaze(Indicator(0)), frames);
    // The fill ends at exactly 1 even when the last frame overshoots, as it does at 30 frames per
    // second.
    EXPECT_EQ(Indicator(0).FillAmount(), 1.0f);
}

// A quarter second is 15 frames at 60 per second. At 30 it is 7.5, so seven frames leave the fill
// at about 0.93 and the eighth completes it.
INSTANTIATE_TEST_SUITE_P(FrameRates, PhotosphereFillRateTest,
                         ::testing::Values(std::pair{60.0, 15}, std::pair{30.0, 8}));

TEST_F(PhotosphereSweepTest, ArrowsAndCubesLeadToTheNextIndicator) {
    Build();
    Place();
    // The path is relative to the sphere and must exist, since the result of Find is dereferenced
    // directly.
    auto animator = [&](const char* path) {
        return photosphere->GetTransform()
            .Find(path)
            ->GetGameObject()
            .GetComponent<engine::Animator>();
    };
    engine::Handle<engine::Animator> rightArrow = animator("Arrows/RightArrow");
    engine::Handle<engine::Animator> rightCube = animator("Indicators/RightCube");
    engine::Handle<engine::Animator> leftArrow = animator("Arrows/LeftArrow");
    EXPECT_TRUE(rightArrow->Enabled());
    EXPECT_FALSE(rightCube->Enabled());

    Gaze(Indicator(0));
    // The right arrow points; its animation event starts the right cube.
    EXPECT_TRUE(runtime->RunUntil([&] { return rightArrow->CurrentStateName() == "Pointing"; }, 5));
    // The cube starts on an event inside the arrow's animation, not on the discovery itself, hence
    // the longer wait of up to 90 frames.
    EXPECT_TRUE(runtime->RunUntil([&] { return rightCube->Enabled(); }, 90));
    EXPECT_EQ(leftArrow->CurrentStateName(), "Idle");

    // Starting to fill the right one stops its arrow; finding it sends the left arrow off.
    Gaze(Indicator(1));
    EXPECT_TRUE(runtime->RunUntil([&] { return leftArrow->CurrentStateName() == "Pointing"; }, 5));
    EXPECT_EQ(rightArrow->CurrentStateName(), "Idle");
}

TEST_F(PhotosphereSweepTest, TheGuideLineIsBuiltAtPlacementAndScrollsTheWayToTurn) {
    Build();
    Place();
    auto* line = photosphere->GetTransform()
                     .Find("GuideLine")
                     ->GetGameObject()
                     .GetComponent<LineRendererScroll>()
                     .Get();
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->LinePoints().size(), 13u);
    EXPECT_LT(Vector3::Distance(line->LinePoints().front(), {0, 0, 1}), 1e-5f);
    EXPECT_LT(Vector3::Distance(line->LinePoints().back(), {0.9f, 0, 0.45f}), 1e-5f);
    EXPECT_EQ(line->Speed(), 0.0f);
    Gaze(Indicator(0));
    // The sign follows the next target: -1 while the right indicator is due, 1 while the left one
    // is, and 0 before the first find and after the last.
    EXPECT_EQ(line->Speed(), -1.0f);
    Gaze(Indicator(1));
    EXPECT_EQ(line->Speed(), 1.0f);
    Gaze(Indicator(2));
    EXPECT_EQ(line->Speed(), 0.0f);
}

}  // namespace
}  // namespace trelk::testing
