#pragma once
// One simulated phone running the module: its own device storage (gallery albums, share sheet,
// permissions, location), preferences and temporary cache, its AR device standing in the room,
// the module through the composition the JNI bridge uses (TrelkRuntime), the desktop cloud
// anchor client on the devserver, and the scripted host app on the module's bridge.
//
// It counts what happened by name, for the scenario's waits: "signal:NAME" (every signal of the
// catalogue fired on the app-wide bus), "scene:NAME" (loaded), "call:METHOD" (module to host).
//
// Phones use process-wide state (the screen, the default AR device, the installed cloud anchor
// client, the host bridge's receiver), so one lives at a time. Main thread only.

#include "apps/trelk-sim/ScriptedHost.h"
#include "engine/base/Connection.h"
#include "engine/base/math.h"
#include "engine/image/Image.h"
#include "platform/ar/ArTypes.h"
#include "platform/ar/simulated/SimulatedRoom.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class DesktopDevice;
class DesktopMoviePlayer;
class Mp4RecorderFactory;
class SimulatedArDevice;
}  // namespace platform

namespace trelk {
class NativeAPIManagerEditor;
class TrelkRuntime;
}  // namespace trelk

namespace trelk::sim {

struct PhoneSetup {
    std::string Name;
    platform::SimulatedRoom Room;
    platform::Pose Start;
    // Holds the phone's storage ("device"), preferences and temporary cache ("cache").
    std::filesystem::path Folder;
    std::filesystem::path Settings;
    std::filesystem::path Pack;
    // The devserver's folder of bundles ("http://127.0.0.1:PORT/bundles/"); empty: none.
    std::string AssetRemoteBaseUrl;
    // The devserver's cloud anchor service ("http://127.0.0.1:PORT/cloud-anchors/").
    std::string CloudAnchorServiceUrl;
    // The signed-in user's token: the host sends it, the cloud anchor client carries it.
    std::string Token;
    int ScreenWidth = 540;
    int ScreenHeight = 1170;
    // Left, top, right, bottom pixels; what the host answers to "getSafeInsets".
    std::optional<engine::Vector4> SafeInsets;
    // The app has been used to scan on this phone before: its preferences say so at start.
    bool ScannedBefore = false;
    // Metres off (session space) that the cloud anchor client puts resolved anchors.
    engine::Vector3 ResolveError = engine::Vector3::Zero();
};

class SimPhone {
public:
    SimPhone(PhoneSetup setup, ScriptedHost::EventSink sink);
    ~SimPhone();
    SimPhone(const SimPhone&) = delete;
    SimPhone& operator=(const SimPhone&) = delete;

    // Builds the module and starts it (the start-up scene loads). Throws SettingsError,
    // PreferencesError, or std::runtime_error for a safe area outside the screen.
    void Start();
    // One frame.
    void Step();

    // How often `key` ("signal:AppInitViewHiddenSignal", "scene:Creation", "call:goToPublish")
    // has happened since the phone started.
    [[nodiscard]] int Count(const std::string& key) const;
    // Fires the catalogue's signal of that name, which must carry nothing, on the app-wide bus;
    // false when there is no such signal.
    bool Fire(const std::string& signal);
    // Game seconds since the phone started.
    [[nodiscard]] double GameTime() const;

    // The screen as the last frame drew it, and the bare camera picture of that frame (the room
    // only), both bottom-up RGBA of the screen's size.
    [[nodiscard]] engine::Image Screen() const;
    [[nodiscard]] engine::Image CameraPicture() const;

    [[nodiscard]] const PhoneSetup& Setup() const { return _setup; }
    [[nodiscard]] TrelkRuntime& Runtime() { return *_runtime; }
    [[nodiscard]] platform::SimulatedArDevice& ArDevice() { return *_arDevice; }
    [[nodiscard]] platform::DesktopDevice& Device() { return *_device; }
    [[nodiscard]] ScriptedHost& Host() { return _host; }
    // Null until the module made its bridge.
    [[nodiscard]] NativeAPIManagerEditor* Bridge() { return _bridge; }
    // The room pose of something placed under the AR session origin.
    [[nodiscard]] platform::Pose RoomPoseOf(const engine::Vector3& worldPosition,
                                            const engine::Quaternion& worldRotation) const;

private:
    void Note(const std::string& key) { ++_counts[key]; }

    PhoneSetup _setup;
    ScriptedHost _host;
    // Declared before the runtime: the runtime's teardown still reaches them.
    std::unique_ptr<platform::DesktopDevice> _device;
    std::unique_ptr<platform::SimulatedArDevice> _arDevice;
    // Outlive the runtime, which records and plays through them.
    std::unique_ptr<platform::Mp4RecorderFactory> _recorders;
    std::unique_ptr<platform::DesktopMoviePlayer> _moviePlayer;
    std::unique_ptr<TrelkRuntime> _runtime;
    NativeAPIManagerEditor* _bridge = nullptr;
    std::vector<engine::Connection> _listeners;
    std::map<std::string, int> _counts;
    bool _installedClient = false;
};

}  // namespace trelk::sim
