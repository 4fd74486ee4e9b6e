/*
 * Builds a simulated phone and the running module around it, then steps frames until a scene state
 * is reached. OpenCreationScene makes the device and the runtime, and StartCreating goes on from
 * there to a found plane, a session anchor and a content system. The other helpers work on that
 * runtime or device, so one of these two calls must come first. What a test checks afterwards
 * comes from two records: the view-graph names gathered in graphEvents by a subscription, and the
 * calls kept by the host.
 */
#include "tests/module/creation/CreationSceneTestSupport.h"

#include "engine/base/Screen.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/FlowGraphController.h"
#include "engine/ui/View.h"
#include "module/ar/ARCreationManager.h"
#include "module/content/TrelkContentSystem.h"
#include "module/core/NativeAPIManagerEditor.h"
#include "module/core/NativeController.h"
#include "module/core/TrelkModule.h"
#include "module/core/WiringSlots.h"
#include "module/creation/CreationSceneObjects.h"
#include "platform/ar/ArSession.h"
#include "tests/module/ar/ArModuleTestSupport.h"
#include "tests/module/support/TestRuntime.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace trelk::testing {

CreationSceneTest::CreationSceneTest() {
    // Both paths lie under the scratch folder, whose path is a member declared before options and
    // so already set here.
    options.PreferencesFile = folder / "prefs" / "preferences.sqlite";
    options.TemporaryCacheFolder = folder / "cache";
}

CreationSceneTest::~CreationSceneTest() {
    // The listener captures this and writes to graphEvents, so it goes first and hears nothing of
    // the teardown. The runtime goes before the device it runs on, and the default device is
    // cleared before the device is freed, so that no dangling pointer is left behind.
    _graphListener.Release();
    runtime.reset();
    platform::ArSession::SetDefaultDevice(nullptr);
    device.reset();
    RestoreScreen();
    ClearWiring();
}

void CreationSceneTest::OpenCreationScene(const std::string& viewpoint) {
    platform::SimulatedArDeviceOptions deviceOptions;
    deviceOptions.RenderCameraImage = renderCameraImage;
    deviceOptions.StartPose = Viewpoint(LivingRoom(), viewpoint);
    runtime = MakeTestRuntime(options, TrelkRuntimeOptions::DefaultWiring());
    // Comes after the runtime is made and before the sizes are read below, so the camera picture
    // gets the final screen size: a fixture that sets 180 by 390 gets a 180 by 390 picture. If
    // either field is 0 the screen stays as it is.
    if (screenWidth > 0 && screenHeight > 0) {
        engine::Screen::SetResolution(screenWidth, screenHeight);
    }
    deviceOptions.ImageWidth = engine::Screen::Width();
    deviceOptions.ImageHeight = engine::Screen::Height();
    device = std::make_unique<platform::SimulatedArDevice>(LivingRoom(), deviceOptions);
    // Hands over a raw pointer; the fixture keeps ownership, and its destructor takes the pointer
    // back.
    platform::ArSession::SetDefaultDevice(device.get());
    runtime->Start();
    // Subscribed before the create command, so the scanning event awaited below can't be missed;
    // events sent during Start are not recorded.
    _graphListener = engine::FlowGraphController::EventSent().Subscribe(
        [this](const std::string& name) { graphEvents.push_back(name); });
    ASSERT_TRUE(NativeController::ReceiveMessage("SetFirebaseToken", "token-1"));
    ASSERT_TRUE(NativeController::ReceiveMessage("CreateSpray", ""));
    // Either event ends the wait, since a first scan opens with the onboarding instead. A failed
    // ASSERT leaves only this function, so callers have to check HasFatalFailure themselves.
    ASSERT_TRUE(Run([&] { return GraphEventsNamed("ShowScanningView") > 0 ||
                                 GraphEventsNamed("ShowFirstTimeScanningView") > 0; },
                    50'000'000))
        << "the creation scene did not start scanning";
}

void CreationSceneTest::StartCreating(const std::string& viewpoint) {
    OpenCreationScene(viewpoint);
    if (HasFatalFailure()) {
        return;
    }
    // The first-time onboarding hands over to the scanning view; detection starts there.
    if (GraphEventsNamed("ShowScanningView") == 0) {
        // Sending the event directly saves paging through the onboarding.
        engine::FlowGraphController::Broadcast("ShowScanningView");
    }
    ASSERT_TRUE(Run([&] { return device->Planes().size() >= 1; }, 50'000'000))
        << "no plane was found";
    // Tapping until the reticle aims at a plane and the tap makes the session anchor.
    auto& surface = runtime->Module().Resolve<ARCreationManager>();
    // Each attempt takes 7 frames, 2 in Tap and 5 to let the tap take effect, so 100 attempts are
    // 700 frames at most. The loop stops at the first anchor, so no further tap lands on the
    // scene.
    for (int attempt = 0; attempt < 100 && surface.SessionAnchor() == nullptr; ++attempt) {
        Tap({engine::Screen::Width() / 2.0f, engine::Screen::Height() / 2.0f});
        Frames(5);
    }
    ASSERT_NE(surface.SessionAnchor(), nullptr)
        << "no tap made the session anchor; over the UI: "
        << engine::EventSystem::Current()->IsOverUi(
               {engine::Screen::Width() / 2.0f, engine::Screen::Height() / 2.0f});
    ASSERT_TRUE(Run([&] { return Tools().ActiveTrelkContentSystem() != nullptr; }, 50'000'000))
        << "no content system was made";
    // Tests count graph events from zero after this; those that call only OpenCreationScene still
    // see the events of the opening.
    graphEvents.clear();
}

bool CreationSceneTest::Run(const std::function<bool()>& done, int frames) {
    return runtime->RunUntil(done, frames);
}

void CreationSceneTest::Frames(int count) {
    runtime->RunFrames(count);
}

void CreationSceneTest::Tap(engine::Vector2 at) {
    runtime->Touches().BeginTouch(0, at);
    runtime->Step();
    runtime->Touches().EndTouch(0);
    runtime->Step();
}

// Drops the depth, so the result doesn't tell whether the point lies in front of the camera.
engine::Vector2 CreationSceneTest::ScreenPointOf(const engine::Transform& transform) const {
    const engine::Vector3 point = engine::Camera::Main()->WorldToScreenPoint(transform.Position());
    return {point.x, point.y};
}

void CreationSceneTest::LookAway() {
    platform::Pose up = device->CameraRoomPose();
    // Only the rotation is replaced; the phone stays where it stands.
    up.rotation = engine::Quaternion::Euler(-80, 0, 0);
    device->SetCameraPose(up);
    Frames(2);
}

CreationToolsManager& CreationSceneTest::Tools() {
    return runtime->Module().Resolve<CreationToolsManager>();
}

TrelkObjectManipulationManager& CreationSceneTest::Manipulation() {
    return runtime->Module().Resolve<TrelkObjectManipulationManager>();
}

NativeAPIManagerEditor& CreationSceneTest::Host() {
    return runtime->Module().AppContext().Resolve<NativeAPIManagerEditor>();
}

engine::SignalBus& CreationSceneTest::Bus() {
    return runtime->Module().AppContext().Resolve<engine::SignalBus>();
}

// Counts from the host's own record, which clearing graphEvents doesn't touch. The first argument
// of a logEvent call is the event's name and the second its parameters as JSON.
int CreationSceneTest::EventsNamed(const std::string& name) {
    int count = 0;
    for (const HostCall& call : Host().CallsTo("logEvent")) {
        count += call.arguments.at(0) == name ? 1 : 0;
    }
    return count;
}

std::vector<std::string> CreationSceneTest::ToolsOf(const std::string& eventName) {
    std::vector<std::string> tools;
    for (const HostCall& call : Host().CallsTo("logEvent")) {
        if (call.arguments.at(0) == eventName) {
            // An event without a "tool" gives an empty string, so there is still one entry for
            // each event.
            tools.push_back(
                nlohmann::json::parse(call.arguments.at(1)).value("tool", std::string()));
        }
    }
    return tools;
}

int CreationSceneTest::GraphEventsNamed(const std::string& name) const {
    return static_cast<int>(std::count(graphEvents.begin(), graphEvents.end(), name));
}

// Throws instead of returning null, so a wrong path fails the test with the path in the message.
engine::Transform& CreationSceneTest::Find(const std::string& path) {
    engine::Transform* found = runtime->GetWorld()
                                   .Find(CreationObjects::Canvas)
                                   ->GetTransform()
                                   .Find(path);
    if (found == nullptr) {
        throw std::runtime_error("nothing at " + path + " on the creation canvas");
    }
    return *found;
}

// False for a view that doesn't exist as well as for one still on its way in or out.
bool CreationSceneTest::Shown(const char* view) {
    engine::Handle<engine::View> found = engine::View::Find(view);
    return found && found->State() == engine::ViewState::Visible;
}

}  // namespace trelk::testing
