#pragma once
// The module's root: reads the settings, builds the app-wide context, defines the scenes (each
// with its installers and objects) and loads the start-up scene. Each scene load builds that
// scene's context on top of the app-wide one and injects the scene's components; unloading the
// scene disposes its context before its objects are destroyed.
//
// The runtime (World, frame loop, main-thread queue, scheduler) belongs to the caller and must
// outlive the module; TrelkRuntime (module/scenes) is the one caller that assembles both. One
// module per process at a time (scene definitions are process-wide).

#include "engine/base/Connection.h"
#include "engine/di/DiContext.h"
#include "engine/scene/SceneManager.h"
#include "module/core/AssetCatalogInstaller.h"
#include "module/core/CoreInstaller.h"
#include "module/core/SettingsLoader.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class World;
class Scene;
}  // namespace engine

namespace trelk {

struct TrelkModuleOptions {
    std::filesystem::path SettingsFolder = DefaultSettingsFolder();
    // The persistent preferences file; its folder is created when missing.
    std::filesystem::path PreferencesFile;
    // Empty: TrelkUtils' default.
    std::filesystem::path TemporaryCacheFolder;
    // The asset catalogue's folder (catalog.json and the files of its local entries).
    std::filesystem::path AssetCatalogFolder = DefaultAssetCatalogFolder();
    // Downloaded bundles and the updated catalogue. Empty: "AssetCache" in the temporary cache.
    std::filesystem::path AssetCacheFolder;
    // The content server's folder of bundles, e.g. "http://127.0.0.1:8080/bundles/". Empty:
    // remote content is off.
    std::string AssetRemoteBaseUrl;
    NativeApiFactory NativeApi;
    // The phone's gallery, share sheet, permissions, location and browser; those left null are
    // not bound (the services that use them then report that the phone lacks them).
    platform::DeviceServices Device;
    // The MP4 encoder factory and the full-screen movie player; null ones are not bound (the
    // video recorder then reports that the build cannot record).
    platform::VideoServices Video;
    // Makes the HTTP clients of the REST client, the picture, GIF and video downloads and the
    // asset catalogue's remote content. Not owned; outlives the module. TrelkRuntime brings the
    // libcurl one unless given another. Null: the services that need it fail to build, naming it.
    platform::IHttpClientFactory* Http = nullptr;
    // What analytics reports of the machine, and the audio output the module's sounds play
    // through. Not owned; outlive the module. TrelkRuntime brings the desktop ones (the running
    // Linux system; an output that records the plays) unless given others.
    platform::IDeviceInfo* DeviceInfo = nullptr;
    platform::IAudioPlayer* Audio = nullptr;
    bool RunningOnAndroid = false;
    bool IsEditor = false;
    // Binds the engine services the module runs on (input hub, UI events, tweens, renderer), first
    // in the app-wide context; TrelkRuntime sets it. Empty: none are bound.
    std::function<std::unique_ptr<engine::Installer>()> EngineServices;
};

// What a scene is made of, in build order: objects first (so installers can find them), then
// the context from the installers, then injection into the scene's components.
struct SceneDefinition {
    using InstallerFactory = std::function<std::unique_ptr<engine::Installer>()>;
    using ObjectsBuilder = std::function<void(engine::Scene&)>;

    std::vector<ObjectsBuilder> objects;
    std::vector<InstallerFactory> installers;
};

class TrelkModule {
public:
    // The first scene of the build; it holds BootstrapManager.
    static constexpr std::string_view StartupSceneName = "Startup";

    // Reads the settings (SettingsError) and opens the preferences (PreferencesError); defines the
    // module's scenes. Nothing runs until Start.
    TrelkModule(engine::World& world, TrelkModuleOptions options);
    // Ends like a scene change followed by the app's end: the scene's context is disposed, the
    // active scene's objects are destroyed (their components may still use app-wide services),
    // then the app-wide context with its objects.
    ~TrelkModule();
    TrelkModule(const TrelkModule&) = delete;
    TrelkModule& operator=(const TrelkModule&) = delete;

    // Adds to (or creates) a scene's definition; call before Start.
    SceneDefinition& DefineScene(const std::string& name);

    // Builds the app-wide context, registers the scenes and loads the start-up scene. Throws
    // engine::AssetError when the asset catalogue folder holds no usable catalogue.
    void Start();

    [[nodiscard]] const ModuleSettings& Settings() const { return _settings; }
    [[nodiscard]] engine::DiContext& AppContext() const { return *_appContext; }
    // The context of the active scene; null when it has none (the transition scene).
    [[nodiscard]] engine::DiContext* SceneContext() const { return _sceneContext.get(); }

    // From the active scene's context, else the app-wide one.
    template <typename T>
    [[nodiscard]] T& Resolve() {
        if (_sceneContext) {
            return _sceneContext->Resolve<T>();
        }
        return _appContext->Resolve<T>();
    }
    template <typename T>
    [[nodiscard]] T* TryResolve() {
        if (_sceneContext) {
            return _sceneContext->TryResolve<T>();
        }
        return _appContext ? _appContext->TryResolve<T>() : nullptr;
    }

private:
    void BuildScene(const std::string& name, engine::Scene& scene);
    void OnSceneUnloaded(engine::Scene& scene);

    engine::World& _world;
    TrelkModuleOptions _options;
    ModuleSettings _settings;
    std::unique_ptr<engine::Preferences> _preferences;
    std::map<std::string, SceneDefinition> _scenes;
    std::unique_ptr<engine::DiContext> _appContext;
    std::unique_ptr<engine::DiContext> _sceneContext;
    const engine::Scene* _sceneContextScene = nullptr;
    engine::Connection _unloadedListener;
};

}  // namespace trelk
