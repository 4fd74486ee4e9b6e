/*
 * Runs one phone around a TrelkRuntime. Start sets the screen and safe area, installs the
 * simulated AR device and the anchor client, then builds the runtime, whose bridge factory hooks
 * up the scripted host. Host events, scene loads and bus signals all end in Note, which keeps the
 * counts that Count reads. Step, Fire, CameraPicture and RoomPoseOf need a finished Start, because
 * they use objects it creates. The destructor removes the default AR device, the anchor client and
 * the safe area again.
 */
#include "apps/trelk-sim/SimPhone.h"

#include "module/core/TrelkUtils.h"
#include "platform/video/DesktopMoviePlayer.h"
#include "platform/video/Mp4RecorderFactory.h"

#include "engine/base/Screen.h"
#include "engine/base/Time.h"
#include "engine/di/SignalBus.h"
#include "engine/render/Readback.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/storage/Preferences.h"
#include "module/core/AppController.h"
#include "module/core/NativeAPIManagerEditor.h"
#include "module/core/SignalsInstaller.h"
#include "module/core/TrelkModule.h"
#include "module/scenes/TrelkRuntime.h"
#include "platform/anchors/DesktopCloudAnchorClient.h"
#include "platform/ar/ArSession.h"
#include "platform/ar/ArSessionOrigin.h"
#include "platform/ar/simulated/SimulatedArDevice.h"
#include "platform/device/DesktopDevice.h"

#include <fmt/core.h>

#include <stdexcept>

namespace trelk::sim {

namespace {

// Subscribes a counter to every signal of the catalogue. Counting only: the module's own
// listeners are there already, and what a signal does does not depend on one more listener.
struct SignalCounter {
    engine::SignalBus& bus;
    std::function<void(const std::string&)> fired;
    std::vector<engine::Connection>& connections;

    // SignalsInstaller::Install calls this for the catalogue's signals, with the type as template
    // argument. The lambda copies the function and the key because the counter is a local of Start
    // and is gone by the time later signals fire.
    template <typename TSignal>
    void DeclareSignal(engine::MissingSubscriberPolicy) {
        const std::string key = "signal:" + engine::TypeName<TSignal>();
        connections.push_back(
            bus.Subscribe<TSignal>([f = fired, key](const TSignal&) { f(key); }));
    }
};

// Fires the payload-less signal whose name is `name`.
struct SignalFirer {
    engine::SignalBus& bus;
    const std::string& name;
    bool fired = false;

    template <typename TSignal>
    void DeclareSignal(engine::MissingSubscriberPolicy) {
        // Signal types exist only at compile time, so the name is compared with each type as the
        // catalogue is walked. Types with data members are skipped because there is no payload to
        // give them, so naming one leaves `fired` false.
        if constexpr (std::is_empty_v<TSignal>) {
            if (!fired && engine::TypeName<TSignal>() == name) {
                fired = true;
                bus.Fire(TSignal{});
            }
        }
    }
};

}  // namespace

SimPhone::SimPhone(PhoneSetup setup, ScriptedHost::EventSink sink)
    : _setup(std::move(setup)),
      _host([this, sink = std::move(sink)](SimEvent event) {
          // Counts the step before forwarding, even without a sink. Message steps include the
          // "dropped:" ones. Only the text gets the phone's name; the step stays the same for
          // every phone, so it can be matched.
          if (event.kind == "call" || event.kind == "message") {
              Note(event.step);
          }
          event.text = "[" + _setup.Name + "] " + event.text;
          if (sink) {
              sink(std::move(event));
          }
      }) {}

SimPhone::~SimPhone() {
    // The order matters: connections go while the signal bus exists, and the host lets go of the
    // bridge before the runtime destroys it, since Detach calls into the bridge. ArSession then
    // drops its raw pointer before the AR device is deleted. Resetting a pointer that Start never
    // filled does nothing, so a phone whose Start threw can be torn down the same way.
    _listeners.clear();
    _host.Detach();
    _bridge = nullptr;
    _runtime.reset();
    platform::ArSession::SetDefaultDevice(nullptr);
    if (_installedClient) {
        platform::DesktopCloudAnchorClient::Uninstall();
    }
    _arDevice.reset();
    _device.reset();
    engine::Screen::ResetSafeArea();
}

void SimPhone::Start() {
    engine::Screen::SetResolution(_setup.ScreenWidth, _setup.ScreenHeight);
    engine::Screen::ResetSafeArea();
    if (_setup.SafeInsets) {
        const engine::Vector4 insets = *_setup.SafeInsets;
        // The insets are left, top, right, bottom. On a 540 x 1170 screen, insets of 0, 47, 0, 34
        // give a width of 540 and a height of 1170 - 47 - 34 = 1089, placed at y = 34.
        const float width = static_cast<float>(_setup.ScreenWidth) - insets.x - insets.z;
        const float height = static_cast<float>(_setup.ScreenHeight) - insets.y - insets.w;
        if (width <= 0.0f || height <= 0.0f) {
            throw std::runtime_error(fmt::format(
                "phone {}: the safe insets leave nothing of the {} x {} screen", _setup.Name,
                _setup.ScreenWidth, _setup.ScreenHeight));
        }
        // Screen space starts at the bottom-left: the bottom inset is the rectangle's y.
        engine::Screen::SetSafeArea(engine::Rect(insets.x, insets.w, width, height));
    }

    _device = std::make_unique<platform::DesktopDevice>(_setup.Folder / "device");
    platform::SimulatedArDeviceOptions deviceOptions;
    deviceOptions.StartPose = _setup.Start;
    _arDevice = std::make_unique<platform::SimulatedArDevice>(_setup.Room, deviceOptions);
    platform::ArSession::SetDefaultDevice(_arDevice.get());
    if (!_setup.CloudAnchorServiceUrl.empty()) {
        platform::DesktopCloudAnchorSettings anchors;
        anchors.ServiceUrl = _setup.CloudAnchorServiceUrl;
        anchors.BearerToken = _setup.Token;
        anchors.ResolvedPositionError = _setup.ResolveError;
        platform::DesktopCloudAnchorClient::Install(std::move(anchors));
        // Lets the destructor uninstall only a client that this phone installed.
        _installedClient = true;
    }

    const std::filesystem::path preferences = _setup.Folder / "preferences.sqlite";
    if (_setup.ScannedBefore) {
        std::filesystem::create_directories(_setup.Folder);
        // Written before the runtime is built, so the module finds the value when it opens the
        // same file.
        engine::Preferences::Open(preferences)->SetInt(AppController::FirstScanKey, 0);
    }

    TrelkRuntimeOptions options;
    // The same scenario gives the same frames and events every time, however fast the workers.
    options.WorkersInLockstep = true;
    options.Module.SettingsFolder = _setup.Settings;
    options.Module.AssetCatalogFolder = _setup.Pack;
    options.Module.AssetRemoteBaseUrl = _setup.AssetRemoteBaseUrl;
    options.Module.PreferencesFile = preferences;
    options.Module.TemporaryCacheFolder = _setup.Folder / "cache";
    options.Module.Device = _device->Services();
    // The module's recorders and movie player as the composition makes them, except that a
    // recording waits for its encoder: the phone draws faster than real time, and a full queue's
    // drops would make the sweep video depend on the machine's load.
    platform::Mp4RecorderOptions recording;
    recording.WaitForRoom = true;
    // The folder is passed as a function rather than a path, so it can be looked up once the
    // runtime has its cache folder.
    _recorders = std::make_unique<platform::Mp4RecorderFactory>(
        [] { return TrelkUtils::TemporaryCachePath() / "Videos"; }, recording);
    _moviePlayer = std::make_unique<platform::DesktopMoviePlayer>();
    options.Module.Video = {_recorders.get(), _moviePlayer.get()};
    // The module owns the bridge; the host and _bridge keep raw pointers to it. The observer is
    // attached before the module receives the bridge, so the module's first calls are seen too.
    options.Module.NativeApi = [this] {
        auto bridge = std::make_unique<NativeAPIManagerEditor>();
        _host.Attach(*bridge);
        _bridge = bridge.get();
        return std::unique_ptr<INativeAPIManager>(std::move(bridge));
    };
    _runtime = std::make_unique<TrelkRuntime>(std::move(options));
    // Subscribed before the runtime starts, so that the start-up scene is counted. The signal
    // counters are added after it, so signals fired inside the runtime's Start are not counted.
    _listeners.push_back(_runtime->Scenes().SceneLoaded().Subscribe(
        [this](engine::Scene& scene) { Note("scene:" + scene.Name()); }));
    _runtime->Start();
    engine::SignalBus& bus = _runtime->Module().AppContext().Resolve<engine::SignalBus>();
    SignalCounter counter{bus, [this](const std::string& key) { Note(key); }, _listeners};
    SignalsInstaller::Install(counter);
}

void SimPhone::Step() {
    _runtime->Step();
}

bool SimPhone::Fire(const std::string& signal) {
    engine::SignalBus& bus = _runtime->Module().AppContext().Resolve<engine::SignalBus>();
    SignalFirer firer{bus, signal};
    // The same catalogue walk as in Start, but this visitor fires the match instead of
    // subscribing. True means the name was found, not that something listened.
    SignalsInstaller::Install(firer);
    return firer.fired;
}

int SimPhone::Count(const std::string& key) const {
    // A lookup with find leaves the map alone, so asking for a key that has not happened adds no
    // entry.
    auto found = _counts.find(key);
    return found == _counts.end() ? 0 : found->second;
}

double SimPhone::GameTime() const {
    return engine::Time::GetTime();
}

engine::Image SimPhone::Screen() const {
    return engine::ReadPixels(nullptr);
}

engine::Image SimPhone::CameraPicture() const {
    const std::shared_ptr<engine::RenderTexture>& target = _arDevice->CameraTarget();
    // While the AR device has no camera target, the result is an empty image.
    if (!target) {
        return {};
    }
    return engine::ReadPixels(target.get());
}

platform::Pose SimPhone::RoomPoseOf(const engine::Vector3& worldPosition,
                                    const engine::Quaternion& worldRotation) const {
    platform::ArSessionOrigin* origin = platform::ArSessionOrigin::Active();
    const platform::Pose world{worldPosition, worldRotation};
    // Goes from world to session to room. Without an active origin the world pose is taken as the
    // session pose.
    return _arDevice->SessionToRoom(origin != nullptr ? origin->WorldToSession(world) : world);
}

}  // namespace trelk::sim
