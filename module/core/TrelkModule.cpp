/*
 * Wires the module together: the constructor records what each scene consists of, and Start
 * registers those records as load callbacks and builds the app-wide services. Loading a scene
 * creates its objects, builds a child context over the app-wide one and injects the components;
 * the unload event drops that context. One scene context at most is held, paired with the scene it
 * was built for. Teardown runs from scene to app, since scene services build on the app-wide ones.
 */
#include "module/core/TrelkModule.h"

#include "engine/base/log.h"
#include "engine/di/InjectGameObject.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/scene/World.h"
#include "module/core/SceneInstallers.h"
#include "module/core/TrelkConstants.h"
#include "module/core/TrelkUtils.h"
#include "platform/ar/ArSessionObjects.h"

namespace trelk {

namespace {

const engine::Logger TrelkModuleLog("TrelkModule");

// The AR session's objects, whose "AR Camera" is the main camera the scene's camera service
// takes when the scene's services are initialised.
void BuildArSession(engine::Scene& /*scene*/) {
    (void)platform::CreateArSessionObjects();
}

}  // namespace

TrelkModule::TrelkModule(engine::World& world, TrelkModuleOptions options)
    : _world(world), _options(std::move(options)) {
    _settings = LoadModuleSettings(_options.SettingsFolder);
    if (_options.PreferencesFile.empty()) {
        throw std::invalid_argument("TrelkModule: a preferences file is required");
    }
    if (_options.PreferencesFile.has_parent_path()) {
        std::filesystem::create_directories(_options.PreferencesFile.parent_path());
    }
    _preferences = engine::Preferences::Open(_options.PreferencesFile);

    // Scenes store factories, not installers, so each load gets a fresh one.
    DefineScene(std::string(StartupSceneName)).installers.push_back([] {
        return std::make_unique<BootstrapInstaller>();
    });
    const ARCreationManagerSettings creationSettings = _settings.ARCreationManager;
    SceneDefinition& creation = DefineScene(std::string(TrelkConstants::CreationSceneName));
    creation.objects.push_back(BuildArSession);
    creation.installers.push_back(
        [creationSettings] { return std::make_unique<CreationInstaller>(creationSettings); });
    SceneDefinition& discovery = DefineScene(std::string(TrelkConstants::DiscoverySceneName));
    discovery.objects.push_back(BuildArSession);
    discovery.installers.push_back([] { return std::make_unique<DiscoveryInstaller>(); });
    // Empty on purpose: it replaces an AR scene so that its objects and assets are released.
    DefineScene(std::string(TrelkConstants::ExitTransitionSceneName));
}

TrelkModule::~TrelkModule() {
    // The callback captures this, so it is cut off before the state it touches is torn down.
    _unloadedListener.Release();
    // As at a scene change: the scene's services go first, then its objects, whose components
    // may still call the app-wide services they were given; those go last.
    if (_sceneContext) {
        _sceneContext->Dispose();
    }
    _sceneContext.reset();
    _sceneContextScene = nullptr;
    // If Start never got as far as creating the app-wide context, the active scene's objects are
    // left alone.
    if (_appContext) {
        for (const engine::Handle<engine::GameObject>& root :
             _world.ActiveScene().GetRootGameObjects()) {
            // Destroying an earlier root may have taken this one with it, so the handle is tested
            // just before use.
            if (root) {
                engine::Object::DestroyImmediate(root.Get());
            }
        }
    }
    _appContext.reset();
    // The registered callbacks hold this, so they must not stay in the process-wide registry after
    // the module is gone.
    for (const auto& [name, definition] : _scenes) {
        (void)definition;
        engine::SceneRegistry::Unregister(name);
    }
}

// The first use of a name creates an empty definition. References into a std::map survive later
// insertions, so the result stays usable while more scenes are defined.
SceneDefinition& TrelkModule::DefineScene(const std::string& name) {
    return _scenes[name];
}

void TrelkModule::Start() {
    // The context is stored before it is built, so a Start that failed in Build also counts as
    // called; the preferences have been handed over by then.
    if (_appContext) {
        throw std::logic_error("TrelkModule::Start called twice");
    }
    TrelkUtils::SetIsEditor(_options.IsEditor);
    // Must precede the asset settings below, whose default cache folder derives from this path:
    // /tmp/a gives /tmp/a/AssetCache.
    if (!_options.TemporaryCacheFolder.empty()) {
        TrelkUtils::SetTemporaryCachePath(_options.TemporaryCacheFolder);
    }
    for (const auto& [name, definition] : _scenes) {
        (void)definition;
        const std::string sceneName = name;
        engine::SceneRegistry::Register(
            sceneName, [this, sceneName](engine::Scene& scene) { BuildScene(sceneName, scene); });
    }
    _unloadedListener = _world.GetSceneManager().SceneUnloaded().Subscribe(
        [this](engine::Scene& scene) { OnSceneUnloaded(scene); });

    engine::AssetCatalogSettings assets;
    assets.CatalogFolder = _options.AssetCatalogFolder;
    assets.CacheFolder = _options.AssetCacheFolder.empty()
                             ? TrelkUtils::TemporaryCachePath() / "AssetCache"
                             : _options.AssetCacheFolder;
    assets.RemoteBaseUrl = _options.AssetRemoteBaseUrl;

    _appContext = std::make_unique<engine::DiContext>("App", nullptr, &_world.GetFrameLoop());
    if (_options.EngineServices) {
        _appContext->AddInstaller(_options.EngineServices());
    }
    _appContext->AddInstaller<CoreInstaller>(
        _world, _settings, std::move(_preferences), std::move(_options.NativeApi),
        _options.RunningOnAndroid, std::move(assets), _options.Device, _options.Video,
        _options.Http, _options.DeviceInfo, _options.Audio);
    _appContext->Build();

    // Comes last because building a scene needs the app-wide context as parent.
    _world.GetSceneManager().LoadScene(std::string(StartupSceneName));
}

void TrelkModule::BuildScene(const std::string& name, engine::Scene& scene) {
    const SceneDefinition& definition = _scenes.at(name);
    for (const auto& build : definition.objects) {
        build(scene);
    }
    if (!definition.installers.empty()) {
        // Held locally until Build succeeds, so an installer that throws does not leave a
        // half-built context in _sceneContext.
        auto context =
            std::make_unique<engine::DiContext>(name, _appContext.get(), &_world.GetFrameLoop());
        for (const auto& makeInstaller : definition.installers) {
            context->AddInstaller(makeInstaller());
        }
        context->Build();
        _sceneContext = std::move(context);
        _sceneContextScene = &scene;
    }
    // A scene without installers is injected from the app-wide context. This relies on the
    // previous scene's unload having cleared _sceneContext; otherwise the old scene's services
    // would be used.
    engine::Resolver& resolver =
        _sceneContext ? static_cast<engine::Resolver&>(*_sceneContext) : *_appContext;
    engine::InjectScene(resolver, scene);
}

void TrelkModule::OnSceneUnloaded(engine::Scene& scene) {
    // Unloading a scene other than the one the context was built for leaves the context in place.
    if (_sceneContext && _sceneContextScene == &scene) {
        // Services unsubscribe here, before the scene's objects are destroyed.
        _sceneContext->Dispose();
        _sceneContext.reset();
        _sceneContextScene = nullptr;
    }
}

}  // namespace trelk
