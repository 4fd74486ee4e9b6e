// The surface-creation prototype scene in the running module (TrelkRuntime with every subsystem
// and the asset pack) on the simulated phone, with the desktop cloud anchor client against a
// devserver: the menu's resolve button through hosting and clearing, the hosting and resolving
// views, and a template on a wall hosted on one run and resolved on the next at the same room
// pose; and the stored content's JSON on its own.

#include "engine/base/log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/View.h"
#include "module/ar/ARFocalTarget.h"
#include "module/ar/HostingView.h"
#include "module/ar/ResolvingView.h"
#include "module/ar/SurfaceCreationPrototypeInstaller.h"
#include "module/ar/SurfaceCreationPrototypeManager.h"
#include "module/content/TrelkTemplateStickerObject.h"
#include "module/core/TrelkModule.h"
#include "module/core/WiringSlots.h"
#include "platform/anchors/ArCloudAnchor.h"
#include "platform/anchors/DesktopCloudAnchorClient.h"
#include "platform/ar/ArPlane.h"
#include "platform/ar/ArPlaneManager.h"
#include "platform/ar/ArSession.h"
#include "platform/ar/ArSessionOrigin.h"
#include "tests/module/ar/ArModuleTestSupport.h"
#include "tests/module/support/TestRuntime.h"
#include "tests/platform/anchors/CloudAnchorTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace trelk::testing {
namespace {

using engine::Quaternion;
using engine::Vector3;
using platform::Pose;
namespace Objects = PrototypeObjects;

// Every run of one test shares the server, the preferences file and the cache folder, so what the
// first run stores is there for a second StartPhone. The phone and the runtime are made anew for
// each run.
class SurfaceCreationPrototypeTest : public ::testing::Test {
protected:
    // The service can take a path under folder because folder is declared before it, and members
    // are initialised in the order of declaration.
    SurfaceCreationPrototypeTest() : service(folder / "server") {
        // The template content comes from the pack's bundles, which the devserver serves.
        service.options.BundlesDir = std::filesystem::path(TRELK_BINARY_DIR) / "assets" / "bundles";
        // The bundles folder is set on a service that is already constructed, so the server is
        // restarted with it before its origin is read for the asset address below.
        service.Restart();
        options.PreferencesFile = folder / "prefs" / "preferences.sqlite";
        options.TemporaryCacheFolder = folder / "cache";
        options.AssetRemoteBaseUrl = service.server->Origin() + "/bundles/";
    }
    // The body runs before the members are destroyed, so the app ends while the server and the
    // scratch folder still exist.
    ~SurfaceCreationPrototypeTest() override {
        StopPhone();
        RestoreScreen();
        ClearWiring();
    }

    // One run of the app on a phone standing at `start`, in the prototype scene.
    void StartPhone(const Pose& start) {
        platform::SimulatedArDeviceOptions deviceOptions;
        deviceOptions.RenderCameraImage = false;
        deviceOptions.StartPose = start;
        // The device and the anchor client are in place before the runtime is made, and the
        // runtime is started before the scene is loaded.
        device = std::make_unique<platform::SimulatedArDevice>(LivingRoom(), deviceOptions);
        platform::ArSession::SetDefaultDevice(device.get());
        platform::DesktopCloudAnchorClient::Install(service.ClientSettings());
        runtime = MakeTestRuntime(options, TrelkRuntimeOptions::DefaultWiring());
        runtime->Start();
        runtime->Scenes().LoadScene(std::string(Objects::SceneName));
        // ASSERT_TRUE needs a function that returns void, and on failure it leaves only this
        // function, not the test that called it.
        ASSERT_TRUE(runtime->RunUntil(
            [&] {
                // Both pointers are looked up again on each pass, since neither object need exist
                // before the scene has loaded. The wait ends only when the target has its found
                // state and the session is tracking.
                auto* target = World().FindObjectOfType<ARFocalTarget>().Get();
                auto* session = platform::ArSession::Active();
                return target != nullptr && target->FoundState() != nullptr && session != nullptr &&
                       session->IsTracking();
            },
            50'000'000))
            << "the prototype scene did not come up";
        // Set again on each run, because the view belongs to the scene just loaded, and only after
        // the wait, because Find needs the canvas to exist.
        Hosting().HostingDelaySeconds = 4.0f;  // the scene's 10 s, shortened for the test
    }
    // The app ends (the phone keeps its room).
    void StopPhone() {
        // The runtime goes first, while the device it ran on still exists. The default device is a
        // raw pointer, so it is cleared before the device is destroyed and never dangles.
        runtime.reset();
        platform::ArSession::SetDefaultDevice(nullptr);
        device.reset();
        platform::DesktopCloudAnchorClient::Uninstall();
    }

    engine::World& World() { return runtime->GetWorld(); }
    // The path starts below the canvas, so "HostingView/Back" is the Back button under the hosting
    // view. Each call searches again, so the helpers built on this work after a restart, but a
    // reference kept from an earlier run does not.
    template <typename T>
    T& Find(const std::string& path) {
        // Below the canvas, hidden views included.
        engine::Handle<engine::GameObject> canvas = World().Find(Objects::Canvas);
        engine::Transform* found = canvas ? canvas->GetTransform().Find(path) : nullptr;
        EXPECT_NE(found, nullptr) << path;
        return *found->GetComponent<T>();
    }
    engine::Button& MenuButton(const char* name) {
        return Find<engine::Button>(std::string(Objects::Menu) + "/" + name);
    }
    HostingView& Hosting() { return Find<HostingView>(Objects::Hosting); }
    ResolvingView& Resolving() { return Find<ResolvingView>(Objects::Resolving); }
    SurfaceCreationPrototypeManager& Manager() {
        // The manager is resolved from the running module, not found below the canvas, so it too
        // has to be fetched again after a restart.
        return runtime->Module().Resolve<SurfaceCreationPrototypeManager>();
    }
    float Alpha(const std::string& path) { return Find<engine::CanvasGroup>(path).Alpha(); }

    // Steps the app until the condition holds. The result is false when the frames run out first,
    // which is why callers wrap it in ASSERT_TRUE.
    bool Run(const std::function<bool()>& done, int frames = 3000) {
        return runtime->RunUntil(done, frames);
    }
    // Goes from world to session through the active session origin, then from session to room
    // through the device. World poses of two runs cannot be compared directly, as each phone
    // starts somewhere else; the room is the frame both share.
    [[nodiscard]] Pose RoomPose(const engine::Transform& transform) const {
        return device->SessionToRoom(platform::ArSessionOrigin::Active()->WorldToSession(
            {transform.Position(), transform.Rotation()}));
    }

    // Presses Host, sweeps around the hosting anchor once it is there, and waits for the outcome.
    void HostFromHere() {
        MenuButton(Objects::HostButton).Press();
        ASSERT_TRUE(Run([&] { return Hosting().PersistentAnchorObject() != nullptr; }));
        // Taken now because the anchor object is gone once hosting ends. The member keeps the pose
        // for a second run, which aims the phone at it.
        hostingAnchorInRoom = RoomPose(Hosting().PersistentAnchorObject()->GetTransform());
        const Pose eye = device->CameraRoomPose();
        // The sweep starts from where the camera already is and moves around the anchor, since a
        // phone held still maps too little for hosting to succeed.
        device->SetCameraPath(
            platform::testing::Sweep(eye.position, hostingAnchorInRoom.position, 3.0f));
        ASSERT_TRUE(Run([&] { return Hosting().PersistentAnchorObject() == nullptr; }))
            << "hosting never ended";
        // Either overlay ends the wait, so returning from here does not mean that hosting
        // succeeded. Callers check the overlay or the stored id themselves.
        ASSERT_TRUE(Run([&] {
            return Alpha("HostingView/HostingSuccessOverlay") == 1.0f ||
                   Alpha("HostingView/HostingFailedOverlay") == 1.0f;
        })) << "the outcome's overlay never showed";
    }

    // The order of these members matters: folder comes from scratch, and service is built from
    // folder. Destruction runs the other way, so the scratch folder goes after the service.
    engine::testing::ScratchFolder scratch;
    std::filesystem::path folder = scratch.Path();
    platform::testing::LocalCloudAnchorService service;
    TrelkModuleOptions options;
    std::unique_ptr<platform::SimulatedArDevice> device;
    std::unique_ptr<TrelkRuntime> runtime;
    Pose hostingAnchorInRoom;
    // Captures the log from construction on, across every run of the test.
    engine::ScopedLogCapture log;
};

// Follows the button through one cycle: off with an empty store, on after hosting, off again after
// clearing.
TEST_F(SurfaceCreationPrototypeTest, TheResolveButtonIsUsableExactlyWhileAnIdIsStored) {
    StartPhone(Viewpoint(LivingRoom(), "Door"));
    EXPECT_FALSE(MenuButton(Objects::ResolveButton).Interactable());
    // The resolving view with nothing stored only says so.
    Resolving().View().Show();
    // The view was shown directly, because the menu's button is not interactable and cannot lead
    // there.
    ASSERT_TRUE(Run([&] { return Find<engine::View>(Objects::Resolving).IsVisible(); }));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Cannot resolve empty Cloud Anchor Id"));
    EXPECT_FLOAT_EQ(Alpha("ResolvingView/ResolvingOverlay"), 0.0f);
    Find<engine::Button>("ResolvingView/Back").Press();
    // The menu has to be fully visible again before HostFromHere presses its Host button.
    ASSERT_TRUE(Run(
        [&] { return Find<engine::View>(Objects::Menu).State() == engine::ViewState::Visible; }));

    HostFromHere();
    EXPECT_FLOAT_EQ(Alpha("HostingView/HostingSuccessOverlay"), 1.0f);
    EXPECT_FLOAT_EQ(Alpha("HostingView/HostingOverlay"), 0.0f);
    EXPECT_TRUE(Find<engine::Button>("HostingView/Back").Interactable());
    EXPECT_FALSE(Manager().CloudAnchorId().empty());
    EXPECT_EQ(Manager().ContentJson(), R"({"ContentModels":[]})") << "nothing was placed";

    Find<engine::Button>("HostingView/Back").Press();
    ASSERT_TRUE(Run(
        [&] { return Find<engine::View>(Objects::Menu).State() == engine::ViewState::Visible; }));
    EXPECT_TRUE(MenuButton(Objects::ResolveButton).Interactable());

    MenuButton(Objects::ClearButton).Press();
    EXPECT_FALSE(MenuButton(Objects::ResolveButton).Interactable());
    EXPECT_EQ(Manager().CloudAnchorId(), "");
    // Cleared content is the empty string, which differs from the empty list that hosting stored
    // when nothing had been placed.
    EXPECT_EQ(Manager().ContentJson(), "");
}

// Presses Host without HostFromHere, whose sweep would give the phone enough to map.
TEST_F(SurfaceCreationPrototypeTest, AFailedHostingShowsItsOverlayAndFreesTheBackButton) {
    StartPhone(Viewpoint(LivingRoom(), "Door"));
    MenuButton(Objects::HostButton).Press();
    ASSERT_TRUE(Run([&] { return Alpha("HostingView/HostingOverlay") == 1.0f; }));
    EXPECT_FALSE(Find<engine::Button>("HostingView/Back").Interactable()) << "not while hosting";
    // The argument includes inactive objects in the search. Without it the target, switched off
    // while hosting, would not be found.
    EXPECT_FALSE(World().FindObjectOfType<ARFocalTarget>(true)->GetGameObject().ActiveSelf());

    // Held still, the phone maps too little.
    ASSERT_TRUE(Run([&] { return Hosting().PersistentAnchorObject() == nullptr; }));
    ASSERT_TRUE(Run([&] { return Alpha("HostingView/HostingFailedOverlay") == 1.0f; }));
    EXPECT_FLOAT_EQ(Alpha("HostingView/HostingSuccessOverlay"), 0.0f);
    EXPECT_TRUE(Find<engine::Button>("HostingView/Back").Interactable());
    EXPECT_EQ(Manager().CloudAnchorId(), "");
    EXPECT_TRUE(log.Contains(
        "Failed to host Cloud Anchor with error: ErrorHostingDatasetProcessingFailed"));
}

// The poses are compared in room coordinates, because the two runs start from different places.
// The box must come back within 1 cm and half a degree.
TEST_F(SurfaceCreationPrototypeTest, AWallTemplateIsResolvedAfterARestartAtTheSameRoomPose) {
    // First run: a box on the north wall, hosted from the door.
    StartPhone(Viewpoint(LivingRoom(), "Door"));
    const Pose door = device->CameraRoomPose();
    // The point looked at has z = 2.5, the plane of the wall, and the box is later expected at
    // that same z.
    device->SetCameraPose(platform::testing::LookingAt(door.position, {0.3f, 1.4f, 2.5f}));
    // Placing waits for a detected vertical plane, since the target is about to be limited to hits
    // on planes.
    ASSERT_TRUE(Run([&] {
        for (const auto& plane : device->Planes()) {
            if (plane.alignment == platform::PlaneAlignment::Vertical) {
                return true;
            }
        }
        return false;
    }));
    // Accepts only hits inside a detected plane's polygon, so the box lands on the wall as mapped.
    World().FindObjectOfType<ARFocalTarget>()->SetTrackingTypes(
        platform::TrackableType::PlaneWithinPolygon);
    MenuButton(Objects::PlaceButton).Press();
    ASSERT_TRUE(
        Run([&] { return !World().FindObjectsOfType<TrelkTemplateStickerObject>().empty(); }));
    const engine::Transform& box =
        World().FindObjectsOfType<TrelkTemplateStickerObject>().front()->GetTransform();
    // A copy, unlike box, which refers into the scene and must not be used after StopPhone.
    const Pose boxInRoom = RoomPose(box);
    EXPECT_NEAR(boxInRoom.position.z, 2.5f, 0.01f) << "on the wall";
    // A dot product above 0.999 allows a tilt of about 2.6 degrees, as the arccosine of 0.999 is
    // 2.56.
    EXPECT_GT(Vector3::Dot(boxInRoom.rotation * Vector3::Up(), Vector3::Up()), 0.999f) << "upright";

    HostFromHere();
    // HostFromHere also returns after a failure, so the stored id is what shows that hosting
    // worked.
    ASSERT_FALSE(Manager().CloudAnchorId().empty()) << Manager().ContentJson();
    const std::vector<ContentModel> stored = Manager().DeserializeContent();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].RuntimeKey, Objects::PlacedTemplate);
    StopPhone();

    // Second run, on a phone by the window that starts turned away.
    const Pose window = Viewpoint(LivingRoom(), "Window");
    // The third argument turns the phone away from the anchor. The later call leaves it out and so
    // looks straight at it.
    StartPhone(platform::testing::LookingAt(window.position, hostingAnchorInRoom.position, 150.0f));
    // Stored content does not appear by itself on a new run; it takes resolving the anchor.
    EXPECT_TRUE(World().FindObjectsOfType<TrelkTemplateStickerObject>().empty());
    ASSERT_TRUE(MenuButton(Objects::ResolveButton).Interactable()) << "the id came from the store";
    MenuButton(Objects::ResolveButton).Press();
    ASSERT_TRUE(Run([&] { return Alpha("ResolvingView/ResolvingOverlay") == 1.0f; }));
    runtime->RunFrames(60);  // looking away, nothing resolves
    EXPECT_TRUE(World().FindObjectsOfType<TrelkTemplateStickerObject>().empty());

    // Only the camera pose changes here, so the box that appears is due to the phone now facing
    // the anchor's place.
    device->SetCameraPose(
        platform::testing::LookingAt(window.position, hostingAnchorInRoom.position));
    ASSERT_TRUE(
        Run([&] { return !World().FindObjectsOfType<TrelkTemplateStickerObject>().empty(); }));
    EXPECT_FLOAT_EQ(Alpha("ResolvingView/ResolvingOverlay"), 0.0f);
    const auto spawned = World().FindObjectsOfType<TrelkTemplateStickerObject>();
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_NE(spawned[0]->GetTransform().Parent()->GetComponent<platform::ArCloudAnchor>(), nullptr)
        << "made under the resolved cloud anchor";
    const Pose resolvedBox = RoomPose(spawned[0]->GetTransform());
    EXPECT_LT(Vector3::Distance(resolvedBox.position, boxInRoom.position), 0.01f)
        << resolvedBox << " vs " << boxInRoom;
    EXPECT_LT(Quaternion::Angle(resolvedBox.rotation, boxInRoom.rotation), 0.5f)
        << resolvedBox << " vs " << boxInRoom;
    EXPECT_EQ(spawned[0]->TemplateStickerContent()->RuntimeKey.AsString(), Objects::PlacedTemplate);
}

// First a round trip through ToJson and ReadHostedContent, then inputs that must each raise
// HostedContentError with a message naming the offending place.
TEST(HostedContentJsonTest, ReadsBackWhatItWritesAndRefusesWhatItCannotRead) {
    HostedContentModel model;
    // The second key holds a slash and quotes, so it survives only if the writer escapes it and
    // the reader undoes that.
    model.ContentModels = {
        {"TemplateBox", {0.25f, -1.5f, 2.0f}, Quaternion::Euler(10.0f, 200.0f, -30.0f)},
        {"Templates/Ring \"quoted\"", {0.0f, 0.0f, 0.0f}, Quaternion::Identity()}};
    const std::string json = ToJson(model);
    EXPECT_EQ(json.find('\n'), std::string::npos) << "no indentation";
    const HostedContentModel back = ReadHostedContent(json);
    ASSERT_EQ(back.ContentModels.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back.ContentModels[i].RuntimeKey, model.ContentModels[i].RuntimeKey);
        EXPECT_LT(
            Vector3::Distance(back.ContentModels[i].Position, model.ContentModels[i].Position),
            1e-6f);
        // The angle compares the rotations themselves, so a quaternion that came back with all its
        // signs flipped would still match.
        EXPECT_LT(
            Quaternion::Angle(back.ContentModels[i].Rotation, model.ContentModels[i].Rotation),
            1e-3f);
    }
    // Each pair is an input and the start of its message. With only x given, for example, y is the
    // first coordinate found missing, and the path names it with the index of its model.
    const std::pair<const char*, const char*> bad[] = {
        {"", "not valid JSON: "},
        {"[]", "expected an object, got an array"},
        {R"({"ContentModels": {}})", "ContentModels: expected an array, got an object"},
        {R"({"ContentModels": [{"RuntimeKey": 3}]})",
         "ContentModels[0].RuntimeKey: expected a string, got an integer"},
        {R"({"ContentModels": [{"RuntimeKey": "a", "Position": {"x": 1}}]})",
         "ContentModels[0].Position.y: missing"},
        // Finite as a double, infinite as a float.
        {R"({"ContentModels": [{"RuntimeKey": "a", "Position": {"x": 1e300, "y": 0, "z": 0}}]})",
         "ContentModels[0].Position.x: expected a finite number within the float range, got "
         "1e+300"},
        {R"({"ContentModels": [{"RuntimeKey": "a", "Position": {"x":0,"y":0,"z":0},
                                "Rotation": {"x":0,"y":0,"z":0,"w":0}}]})",
         "ContentModels[0].Rotation: expected a rotation that is not all zero, got "
         "{\"x\":0,\"y\":0,\"z\":0,\"w\":0}"},
    };
    for (const auto& [json, message] : bad) {
        try {
            (void)ReadHostedContent(json);
            // Reached only when nothing was thrown. It records the failure and lets the remaining
            // inputs run.
            ADD_FAILURE() << json << ": accepted";
        } catch (const HostedContentError& error) {
            // Only the start is compared, so "not valid JSON: " checks 16 characters and leaves
            // the parser's own detail open. A shorter message makes substr return all of it, which
            // fails the comparison and does not throw.
            const std::string expected = message;
            EXPECT_EQ(std::string(error.what()).substr(0, expected.size()), expected) << json;
        }
    }
}

}  // namespace
}  // namespace trelk::testing
