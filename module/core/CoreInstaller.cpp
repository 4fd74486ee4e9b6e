#include "module/core/CoreInstaller.h"

#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/di/DiContext.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "module/core/ActiveTrelkIdHolder.h"
#include "module/core/AppController.h"
#include "module/core/ArModuleLifecycleManager.h"
#include "module/core/AssetCatalogInstaller.h"
#include "module/core/CameraManager.h"
#include "module/core/NativeAPIManagerEditor.h"
#include "module/core/NativeController.h"
#include "module/core/NativeEventManager.h"
#include "module/core/ProjectConfigurationManager.h"
#include "module/core/SceneLoader.h"
#include "module/core/SettingsInstallers.h"
#include "module/core/SignalsInstaller.h"
#include "module/core/WiringSlots.h"
#include "platform/audio/IAudioPlayer.h"
#include "platform/device/IDeviceInfo.h"
#include "platform/http/IHttpClient.h"

namespace trelk {

namespace {

template <typename T>
void BindIfGiven(engine::DiContext& context, T* service) {
    if (service != nullptr) {
        context.BindInstance<T>(*service);
    }
}

}  // namespace

AppSceneObjects::~AppSceneObjects() {
    Dispose();
}

engine::GameObject& AppSceneObjects::Create(const std::string& name) {
    engine::Handle<engine::GameObject> object = engine::GameObject::Create(name);
    engine::Object::DontDestroyOnLoad(object);
    _objects.push_back(object);
    return *object;
}

void AppSceneObjects::Dispose() {
    for (auto it = _objects.rbegin(); it != _objects.rend(); ++it) {
        engine::Object::DestroyImmediate(*it);
    }
    _objects.clear();
}

CoreInstaller::CoreInstaller(engine::World& world, ModuleSettings settings,
                             std::unique_ptr<engine::Preferences> preferences,
                             NativeApiFactory nativeApi, bool runningOnAndroid,
                             engine::AssetCatalogSettings assets, platform::DeviceServices device,
                             platform::VideoServices video, platform::IHttpClientFactory* http,
                             platform::IDeviceInfo* deviceInfo, platform::IAudioPlayer* audio)
    : _world(world),
      _settings(std::move(settings)),
      _preferences(std::move(preferences)),
      _nativeApi(std::move(nativeApi)),
      _runningOnAndroid(runningOnAndroid),
      _assets(std::move(assets)),
      _device(device),
      _video(video),
      _http(http),
      _deviceInfo(deviceInfo),
      _audio(audio) {
}

void CoreInstaller::InstallBindings(engine::DiContext& context) {
    // 1. The bus exists before anything subscribes; the catalogue is declared on it at once.
    engine::SignalBus& bus = context.BindInstance(std::make_unique<engine::SignalBus>());
    SignalsInstaller signals(bus);
    context.Install(signals);

    // 2. Frame rate and logging; the module's named layers, before any scene puts objects on them.
    engine::Time::SetTargetFrameRate(60);
    CameraManager::RegisterLayers();
    if (engine::Log::MinimumLevel() > engine::LogLevel::Info) {
        engine::Log::SetMinimumLevel(engine::LogLevel::Info);
    }

    // Runtime services and settings the managers stand on.
    if (!_preferences) {
        throw std::invalid_argument("CoreInstaller: a preferences store is required");
    }
    context.BindInstance(std::move(_preferences));
    engine::World& world = _world;
    // The engine's lifecycle moments, raised by whoever drives the frame loop.
    context.BindInstance(world.GetFrameLoop().Lifecycle());
    context.BindSingle<SceneLoader>([&world](engine::Resolver&) {
        return std::make_unique<SceneLoader>(world.GetSceneManager());
    });
    context.BindSingle<AppSceneObjects>();
    AppSettingsInstaller appSettings(_settings.App);
    context.Install(appSettings);
    context.BindInstance(std::make_unique<ProjectConfigurationManager>(_settings.Project));
    ScreenshotManagerSettingsInstaller screenshotSettings(_settings.ScreenshotManager);
    context.Install(screenshotSettings);
    // The content generator of each AR scene builds from these templates.
    TrelkContentSystemGeneratorSettingsInstaller generatorSettings(_settings.ContentGenerator);
    context.Install(generatorSettings);
    context.BindInstance(std::make_unique<VideoRecordingSettingsCatalog>(_settings.VideoRecording));
    // The phone's device services, those it has; the module does not own them.
    BindIfGiven(context, _device.Gallery);
    BindIfGiven(context, _device.ShareSheet);
    BindIfGiven(context, _device.Permissions);
    BindIfGiven(context, _device.Location);
    BindIfGiven(context, _device.Browser);
    // The encoder and the full-screen movie player, those the build has.
    BindIfGiven(context, _video.Recorders);
    BindIfGiven(context, _video.MoviePlayer);
    // The HTTP transport of networking and of remote content.
    BindIfGiven(context, _http);
    // What the machine is (analytics), and where the module's sounds go.
    BindIfGiven(context, _deviceInfo);
    BindIfGiven(context, _audio);

    // 3. Networking: NetworkingManager and JsonRestClient.
    InstallWiring(WiringSlot::AppNetworking, context);

    // 4. Managers. The trelk data manager of the networking layer replaces the plain id holder.
    context.BindSingle<AppController>(
        engine::Deps<engine::SignalBus, IActiveTrelkIdHolder, INativeAPIManager,
                     engine::Preferences, SceneLoader>{});
    if (HasWiring(WiringSlot::AppSessionData)) {
        InstallWiring(WiringSlot::AppSessionData, context);
    } else {
        context.BindSingle<ActiveTrelkIdHolder, IActiveTrelkIdHolder>();
    }
    InstallWiring(WiringSlot::AppCapture, context);
    AssetCatalogInstaller assets(_assets);
    context.Install(assets);
    InstallWiring(WiringSlot::AppLocation, context);
    // VideoRecorder joins here.
    const bool android = _runningOnAndroid;
    context.BindSingle<ArModuleLifecycleManager>(
        [android](engine::Resolver& resolver) -> ArModuleLifecycleManager* {
            auto& objects = resolver.Resolve<AppSceneObjects>();
            auto& appController = resolver.Resolve<AppController>();
            auto& nativeApi = resolver.Resolve<INativeAPIManager>();
            auto& lifecycle = resolver.Resolve<engine::ApplicationLifecycle>();
            return objects.Create("ArModuleLifecycleManager")
                .AddComponent<ArModuleLifecycleManager>(appController, nativeApi, lifecycle,
                                                        android)
                .Get();
        });

    // 5. Analytics: AnalyticsManager, ArAnalyticsManager and the provider.
    InstallWiring(WiringSlot::AppAnalytics, context);

    // 6. Host bridge.
    QorvNativeInstaller native(std::move(_nativeApi), _runningOnAndroid);
    context.Install(native);
}

void QorvNativeInstaller::InstallBindings(engine::DiContext& context) {
    if (_nativeApi) {
        NativeApiFactory factory = std::move(_nativeApi);
        context.BindSingle<INativeAPIManager>([factory](engine::Resolver&) { return factory(); });
    } else if (!_runningOnAndroid) {
        context.BindSingle<NativeAPIManagerEditor, INativeAPIManager>();
    }
    // On Android without a factory nothing is bound: the context then fails naming the type.
    context.BindSingle<NativeController>([](engine::Resolver& resolver) -> NativeController* {
        return resolver.Resolve<AppSceneObjects>()
            .Create(std::string(NativeController::ObjectName))
            .AddComponent<NativeController>()
            .Get();
    });
    context.BindSingle<NativeEventManager>(
        engine::Deps<engine::SignalBus, AppController, IActiveTrelkIdHolder, SceneLoader>{});
}

}  // namespace trelk
