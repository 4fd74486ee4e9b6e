#pragma once
// Phones and the local backend for the discovery tests, and for anyone who needs a trelk made on
// one simulated phone and opened on another:
//   - LocalBackend: a devserver on a free loopback port (the backend's REST endpoints, the pack's
//     asset bundles, the cloud anchor service, files), its data in a temporary folder of its own,
//     with the phones' token. Upload stores a record the way a host app does after a publish.
//   - SimulatedPhone: the running module (TrelkRuntime with every subsystem and the pack) on a
//     simulated AR device standing in a room, a desktop device (gallery, share sheet, browser),
//     the desktop cloud anchor client on the backend, the backend as its server, and the host's
//     token already sent. Open(id) is the host's discover command.
// Phones use process-wide state (the screen, the default AR device, the cloud anchor client, the
// host bridge), so one lives at a time: destroy one before making the next. Main thread only.

#include "engine/async/Task.h"
#include "engine/image/Image.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Transform.h"
#include "module/core/NativeAPIManagerEditor.h"
#include "module/scenes/TrelkRuntime.h"
#include "platform/ar/ArTypes.h"
#include "platform/ar/simulated/SimulatedArDevice.h"
#include "platform/device/DesktopDevice.h"
#include "tests/platform/anchors/CloudAnchorTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace trelk {
struct AppSettings;
}

namespace trelk::testing {

using ScratchFolder = engine::testing::ScratchFolder;

class LocalBackend {
public:
    explicit LocalBackend(const std::filesystem::path& folder);

    [[nodiscard]] std::string Origin() const { return anchors.server->Origin(); }
    [[nodiscard]] std::string ApiBaseUrl() const { return anchors.server->ApiBaseUrl(); }
    [[nodiscard]] devserver::DevServer& Server() { return *anchors.server; }
    [[nodiscard]] static const std::string& Token() { return platform::testing::PhoneToken; }

    // POSTs the record (in the published form) with every file it names by local path, as one
    // multipart request, and returns the new trelk's id; fails the test (and returns "") when the
    // backend refuses it.
    std::string Upload(const std::string& recordJson);

    platform::testing::LocalCloudAnchorService anchors;
};

struct PhoneOptions {
    platform::SimulatedRoom Room;
    platform::Pose Start;
    // Draw frames and the camera image (screenshots); off: logic only, on a tiny screen.
    bool Render = false;
    int ScreenWidth = 72;
    int ScreenHeight = 156;
    // Settings changes before the module starts (e.g. AppSettings.TestSprayID).
    std::function<void(AppSettings&)> Settings;
};

class SimulatedPhone {
public:
    // Starts the module and waits for the start-up scene; the host's token has been sent.
    SimulatedPhone(LocalBackend& backend, const std::filesystem::path& folder, PhoneOptions options);
    ~SimulatedPhone();
    SimulatedPhone(const SimulatedPhone&) = delete;
    SimulatedPhone& operator=(const SimulatedPhone&) = delete;

    // A host message, handled in the next frame.
    void Send(const std::string& method, const std::string& argument = "");
    // The host's discover command for `id`.
    void Open(const std::string& id) { Send("LiveViewSpray", id); }

    bool Run(const std::function<bool()>& done, int frames = 3000);
    // Runs frames until `task` completes; its result.
    template <typename T>
    T Await(engine::Task<T> task) {
        EXPECT_TRUE(Run([&] { return task.IsCompleted(); }));
        return std::move(task).Result();
    }
    void Frames(int count) { runtime->RunFrames(count); }

    // The scene's object at `path` (a name or a path from a root object); fails the test if
    // missing.
    [[nodiscard]] engine::GameObject& Object(const std::string& path);
    template <typename T>
    [[nodiscard]] T& Find(const std::string& path) {
        T* found = Object(path).GetComponent<T>().Get();
        EXPECT_NE(found, nullptr) << path;
        return *found;
    }
    template <typename T>
    [[nodiscard]] T& Resolve() {
        return runtime->Module().Resolve<T>();
    }
    // Names of the popups on screen now.
    [[nodiscard]] std::vector<std::string> VisiblePopups();
    // How often the host has been sent the analytics event `name`.
    [[nodiscard]] int EventCount(const std::string& name) const;

    // The room pose of a transform placed under the AR session origin.
    [[nodiscard]] platform::Pose RoomPoseOf(const engine::Transform& transform) const;
    // The screen as drawn at the end of the next frame (rendering phones only).
    [[nodiscard]] engine::Image Screenshot();

    std::unique_ptr<platform::DesktopDevice> device;
    // Declared before the runtime: its teardown still reaches the AR device.
    std::unique_ptr<platform::SimulatedArDevice> arDevice;
    std::unique_ptr<TrelkRuntime> runtime;
    NativeAPIManagerEditor* host = nullptr;
};

}  // namespace trelk::testing
