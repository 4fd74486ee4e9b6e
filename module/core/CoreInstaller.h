#pragma once
// The app-wide context's wiring, in order: the bus and the signal catalogue; frame rate and
// logging; the runtime services the managers stand on (preferences, scene loading, settings);
// networking; managers; analytics; the host bridge. Subsystems that are not part of the core add
// their bindings at their place in this order through the wiring slots (WiringSlots.h).

#include "engine/assets/AssetCatalog.h"
#include "engine/di/Installer.h"
#include "engine/di/Lifecycle.h"
#include "engine/scene/Handle.h"
#include "engine/storage/Preferences.h"
#include "module/core/INativeAPIManager.h"
#include "module/core/SettingsLoader.h"
#include "platform/device/DeviceServices.h"
#include "platform/video/VideoServices.h"

#include <functional>
#include <memory>
#include <vector>

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace platform {
class IAudioPlayer;
class IDeviceInfo;
class IHttpClientFactory;
}  // namespace platform

namespace trelk {

// Makes the host bridge of this build. Empty: the desktop bridge that records calls.
using NativeApiFactory = std::function<std::unique_ptr<INativeAPIManager>()>;

// The app-wide scene objects (one per component service), destroyed when the context ends.
class AppSceneObjects final : public engine::IDisposable {
public:
    ~AppSceneObjects() override;
    // A new root object kept across scene loads.
    engine::GameObject& Create(const std::string& name);
    void Dispose() override;

private:
    std::vector<engine::Handle<engine::GameObject>> _objects;
};

class CoreInstaller final : public engine::Installer {
public:
    CoreInstaller(engine::World& world, ModuleSettings settings,
                  std::unique_ptr<engine::Preferences> preferences, NativeApiFactory nativeApi,
                  bool runningOnAndroid, engine::AssetCatalogSettings assets,
                  platform::DeviceServices device = {}, platform::VideoServices video = {},
                  platform::IHttpClientFactory* http = nullptr,
                  platform::IDeviceInfo* deviceInfo = nullptr,
                  platform::IAudioPlayer* audio = nullptr);

    void InstallBindings(engine::DiContext& context) override;

private:
    engine::World& _world;
    ModuleSettings _settings;
    std::unique_ptr<engine::Preferences> _preferences;
    NativeApiFactory _nativeApi;
    bool _runningOnAndroid;
    engine::AssetCatalogSettings _assets;
    platform::DeviceServices _device;
    platform::VideoServices _video;
    platform::IHttpClientFactory* _http;
    platform::IDeviceInfo* _deviceInfo;
    platform::IAudioPlayer* _audio;
};

// The host bridge: INativeAPIManager, the "NativeController" object, NativeEventManager.
class QorvNativeInstaller final : public engine::Installer {
public:
    QorvNativeInstaller(NativeApiFactory nativeApi, bool runningOnAndroid)
        : _nativeApi(std::move(nativeApi)), _runningOnAndroid(runningOnAndroid) {}

    void InstallBindings(engine::DiContext& context) override;

private:
    NativeApiFactory _nativeApi;
    bool _runningOnAndroid;
};

}  // namespace trelk
