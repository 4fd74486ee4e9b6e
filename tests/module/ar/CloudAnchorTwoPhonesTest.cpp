// Two simulated phones, one after the other, each a runtime of its own with the cloud anchor
// manager on the desktop client, against one devserver: what one hosts after a sweep the other
// resolves from elsewhere in the room to the same room pose, once it looks; a host without a
// sweep fails on the dataset; the id still resolves after the server restarts.

#include "engine/di/DiContext.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Transform.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/ar/PersistentCloudAnchorsManager.h"
#include "module/core/SignalsInstaller.h"
#include "module/core/TrelkSignals.h"
#include "platform/anchors/ArCloudAnchor.h"
#include "platform/anchors/DesktopCloudAnchorClient.h"
#include "platform/ar/ArAnchor.h"
#include "platform/ar/ArAnchorManager.h"
#include "platform/ar/ArSession.h"
#include "platform/ar/ArSessionObjects.h"
#include "platform/ar/ArSessionOrigin.h"
#include "tests/module/ar/ArModuleTestSupport.h"
#include "tests/platform/anchors/CloudAnchorTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace trelk::testing {
namespace {

using engine::Quaternion;
using engine::Vector3;
using platform::Pose;
namespace Signals = TrelkSignals::CloudAnchors;

// Where the trelk is made: the living room's floor in front of the door.
const Vector3 FloorPoint{0.0f, 0.0f, 0.3f};

// One phone: its own runtime, simulated device, session objects with the installed desktop
// client, and the cloud anchor manager in a scene context, as an AR scene wires it.
class Phone {
public:
    Phone(const Pose& start, const platform::DesktopCloudAnchorSettings& service) {
        platform::DesktopCloudAnchorClient::Install(service);
        platform::SimulatedArDeviceOptions options;
        options.RenderCameraImage = false;
        options.StartPose = start;
        device = std::make_unique<platform::SimulatedArDevice>(LivingRoom(), options);
        objects = platform::CreateArSessionObjects();
        objects.session->SetDevice(device.get());
        client = objects.origin->GetComponent<platform::DesktopCloudAnchorClient>().Get();
        SignalsInstaller::Install(bus);
        subscriptions.push_back(bus.Subscribe<Signals::CloudAnchorHostSuccessSignal>(
            [this](const Signals::CloudAnchorHostSuccessSignal& s) {
                hostedId = s.CloudAnchorId;
            }));
        subscriptions.push_back(bus.Subscribe<Signals::CloudAnchorHostFailureSignal>(
            [this](const Signals::CloudAnchorHostFailureSignal& s) { failure = s.Error; }));
        subscriptions.push_back(bus.Subscribe<Signals::CloudAnchorResolveSuccessSignal>(
            [this](const Signals::CloudAnchorResolveSuccessSignal& s) {
                resolved = s.CloudAnchorTransform;
            }));
        subscriptions.push_back(bus.Subscribe<Signals::CloudAnchorResolveFailureSignal>(
            [this](const Signals::CloudAnchorResolveFailureSignal& s) { failure = s.Error; }));

        scene = std::make_unique<engine::DiContext>("Scene", nullptr, &runtime->Loop());
        scene->BindInstance(std::make_unique<PersistentCloudAnchorsManager>(
            objects.origin->GetComponent<platform::ArAnchorManager>().Get(), client,
            objects.session.Get(), bus, settings, arAnalytics, nullptr));
        scene->Build();
        manager = &scene->Resolve<PersistentCloudAnchorsManager>();
    }
    ~Phone() {
        scene.reset();
        objects = {};
        runtime.reset();
        platform::DesktopCloudAnchorClient::Uninstall();
    }

    bool Run(const std::function<bool()>& done, int frames = 2000) {
        return runtime->RunUntil(done, frames);
    }
    // A local anchor at a room point, once the session knows it.
    platform::ArAnchor& AnchorAt(Vector3 roomPoint) {
        const Pose session = device->RoomToSession({roomPoint, Quaternion::Euler(0, 30, 0)});
        auto object = engine::GameObject::Create("SessionAnchor");
        object->GetTransform().SetPositionAndRotation(session.position, session.rotation);
        platform::ArAnchor& anchor = *object->AddComponent<platform::ArAnchor>();
        EXPECT_TRUE(Run([&] { return anchor.IsRegistered(); }));
        return anchor;
    }
    // The room pose of something placed under the session origin.
    [[nodiscard]] Pose RoomPoseOf(const engine::Transform& transform) const {
        return device->SessionToRoom(
            objects.origin->WorldToSession({transform.Position(), transform.Rotation()}));
    }

    // Declared first: destroyed after the runtime, whose teardown still reaches it.
    std::unique_ptr<platform::SimulatedArDevice> device;
    std::unique_ptr<engine::testing::Runtime> runtime =
        std::make_unique<engine::testing::Runtime>();
    platform::ArSessionObjects objects;
    platform::DesktopCloudAnchorClient* client = nullptr;
    engine::SignalBus bus;
    std::vector<engine::Connection> subscriptions;
    AppSettings settings;
    RecordingAnalytics analytics;
    ArAnalyticsManager arAnalytics{analytics};
    std::unique_ptr<engine::DiContext> scene;
    PersistentCloudAnchorsManager* manager = nullptr;
    std::optional<std::string> hostedId;
    engine::Transform* resolved = nullptr;
    std::optional<std::string> failure;
};

class CloudAnchorTwoPhonesTest : public ::testing::Test {
protected:
    CloudAnchorTwoPhonesTest() : service(scratch.Path()) {}

    // Phone A at the door makes an anchor on the floor, sweeps around it and hosts it; returns
    // the id and the anchor's room pose.
    std::pair<std::string, Pose> HostFromTheDoor() {
        const Pose door = Viewpoint(LivingRoom(), "Door");
        Phone a(door, service.ClientSettings());
        EXPECT_TRUE(a.Run([&] { return a.objects.session->IsTracking(); }));
        platform::ArAnchor& anchor = a.AnchorAt(FloorPoint);
        a.device->SetCameraPath(platform::testing::Sweep(door.position, FloorPoint, 3.0f));
        a.runtime->RunFrames(3 * 60 + 5);
        a.manager->HostPersistentCloudAnchor(&anchor);
        EXPECT_TRUE(a.Run([&] { return a.hostedId || a.failure; }));
        EXPECT_FALSE(a.failure) << *a.failure;
        return {a.hostedId.value_or(""), a.RoomPoseOf(anchor.GetTransform())};
    }

    // Phone B by the window resolves `id`: turned away first, then looking at the floor point.
    // Returns the resolved room pose.
    std::optional<Pose> ResolveFromTheWindow(const std::string& id) {
        const Pose window = Viewpoint(LivingRoom(), "Window");
        // Starting turned away, so that its session space differs from A's in heading too.
        Phone b(platform::testing::LookingAt(window.position, FloorPoint, 160.0f),
                service.ClientSettings());
        b.manager->StartResolvingCloudAnchor(id);
        EXPECT_TRUE(b.Run([&] { return b.manager->PendingResolvingCloudAnchor() != nullptr; }));
        b.runtime->RunFrames(180);
        EXPECT_EQ(b.resolved, nullptr) << "no success before the phone looks";
        EXPECT_FALSE(b.failure);
        EXPECT_EQ(b.manager->PendingResolvingCloudAnchor()->State(),
                  platform::CloudAnchorState::TaskInProgress);

        b.device->SetCameraPose(platform::testing::LookingAt(window.position, FloorPoint));
        EXPECT_TRUE(b.Run([&] { return b.resolved != nullptr || b.failure; }));
        if (b.resolved == nullptr) {
            return std::nullopt;
        }
        EXPECT_NE(b.device->SessionOriginInRoom(), Viewpoint(LivingRoom(), "Door"));
        return b.RoomPoseOf(*b.resolved);
    }

    static void ExpectSameRoomPose(const Pose& resolved, const Pose& hosted) {
        EXPECT_LT(Vector3::Distance(resolved.position, hosted.position), 0.01f)
            << resolved << " vs " << hosted;
        EXPECT_LT(Quaternion::Angle(resolved.rotation, hosted.rotation), 0.5f)
            << resolved << " vs " << hosted;
    }

    engine::ScopedLogCapture log;
    engine::testing::ScratchFolder scratch;
    platform::testing::LocalCloudAnchorService service;
};

TEST_F(CloudAnchorTwoPhonesTest, WhatOnePhoneHostsTheOtherResolvesToTheSameRoomPose) {
    const auto [id, hosted] = HostFromTheDoor();
    ASSERT_FALSE(id.empty());
    EXPECT_LT(Vector3::Distance(hosted.position, FloorPoint), 1e-4f);
    const std::optional<Pose> resolved = ResolveFromTheWindow(id);
    ASSERT_TRUE(resolved);
    ExpectSameRoomPose(*resolved, hosted);
}

TEST_F(CloudAnchorTwoPhonesTest, AHostedIdStillResolvesAfterTheServerRestarts) {
    const auto [id, hosted] = HostFromTheDoor();
    ASSERT_FALSE(id.empty());
    service.Restart();
    const std::optional<Pose> resolved = ResolveFromTheWindow(id);
    ASSERT_TRUE(resolved);
    ExpectSameRoomPose(*resolved, hosted);
}

TEST_F(CloudAnchorTwoPhonesTest, AHostWithoutASweepFailsOnTheDataset) {
    Phone a(Viewpoint(LivingRoom(), "Door"), service.ClientSettings());
    ASSERT_TRUE(a.Run([&] { return a.objects.session->IsTracking(); }));
    platform::ArAnchor& anchor = a.AnchorAt(FloorPoint);
    a.manager->HostPersistentCloudAnchor(&anchor);
    ASSERT_TRUE(a.Run([&] { return a.hostedId || a.failure; }));
    EXPECT_EQ(a.failure, "ErrorHostingDatasetProcessingFailed");
    EXPECT_EQ(a.analytics.Count("failed_to_host_cloud_anchor"), 1);
    EXPECT_EQ(service.server->Database().CloudAnchorCount(), 0);
}

}  // namespace
}  // namespace trelk::testing
