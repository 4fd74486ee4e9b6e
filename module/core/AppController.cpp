/*
 * Turns bus signals into scene changes and runs the module's start and exit. Initialize subscribes
 * to its signals and to scene unloads, then announces completion from the main thread. A discover
 * signal stores the trelk id and loads the Discovery scene. An exit request loads the transition
 * scene, unloads assets and then calls the native side; _exiting keeps a second exit from starting
 * meanwhile.
 */
#include "module/core/AppController.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/scene/Scene.h"
#include "module/core/TrelkUtils.h"

namespace trelk {

namespace {
const engine::Logger AppControllerLog("AppController");

// Clears the exiting flag however the exit sequence ends, unless the controller is gone (a
// runtime torn down while the sequence waits cancels it after its services have ended).
struct ExitingScope {
    std::weak_ptr<bool> alive;
    bool* flag;
    ~ExitingScope() {
        if (!alive.expired()) {
            *flag = false;
        }
    }
};
}  // namespace

AppController::AppController(engine::SignalBus& signalBus, IActiveTrelkIdHolder& trelkDataManager,
                             INativeAPIManager& nativeApiManager, engine::Preferences& preferences,
                             SceneLoader& sceneLoader)
    : _signalBus(signalBus),
      _trelkDataManager(trelkDataManager),
      _nativeApiManager(nativeApiManager),
      _preferences(preferences),
      _sceneLoader(sceneLoader) {
}

void AppController::Initialize() {
    _onExit = _signalBus.Subscribe<TrelkSignals::Core::ExitArModuleSignal>(
        this, &AppController::UnloadArModule);
    _onDiscover = _signalBus.Subscribe<TrelkSignals::Trelks::DiscoverTrelkSignal>(
        this, &AppController::HandleDiscoverSpraySignal);
    _sceneUnloadedListener =
        _sceneLoader.Manager().SceneUnloaded().Subscribe([this](engine::Scene& scene) {
            AppControllerLog.Info("SceneUnloaded: " + scene.Name());
            // What the scene's init flow waited for goes with the scene.
            _initFlowWaitingForToken = false;
        });
    // Set before the detached start, so listeners of ApplicationInitCompleteSignal already find
    // this reason.
    _exitReason = ExitReason::Initializing;
    engine::Forget(InitializeApplication(), "AppController");
}

void AppController::Dispose() {
    // The subscriptions call back into this object, so they are dropped here while it still
    // exists.
    _onExit.Release();
    _onDiscover.Release();
    _sceneUnloadedListener.Release();
}

bool AppController::IsFirstTimeScanning() const {
    return !_preferences.HasKey(FirstScanKey);
}

void AppController::SetFirstTimeScanning(bool flag) {
    _preferences.SetInt(FirstScanKey, flag ? 1 : 0);
}

engine::Task<void> AppController::InitializeApplication() {
    co_await engine::SwitchToMainThread();
    _signalBus.Fire(TrelkSignals::Core::ApplicationInitCompleteSignal{});
}

void AppController::HandleDiscoverSpraySignal(
    const TrelkSignals::Trelks::DiscoverTrelkSignal& signal) {
    // Stored before the load is requested, so the Discovery scene finds the new id from its first
    // moment.
    _trelkDataManager.SetActiveTrelkId(signal.TrelkId);
    _sceneLoader.LoadScene(std::string(TrelkConstants::DiscoverySceneName));
}

void AppController::UnloadArModule() {
    if (_exiting) {
        AppControllerLog.Info("Exit already in progress; request ignored");
        return;
    }
    engine::Forget(UnloadArModuleAsync(), "AppController");
}

engine::Task<void> AppController::UnloadArModuleAsync() {
    // Raised before the first wait, so an exit signal that arrives while the sequence is suspended
    // is ignored by UnloadArModule.
    _exiting = true;
    // A local copy, because after a wait the controller may be gone and its own members could not
    // be asked whether it still exists.
    const std::weak_ptr<bool> alive = _alive;
    ExitingScope scope{alive, &_exiting};
    co_await engine::SwitchToMainThread();
    co_await _sceneLoader.LoadSceneAsync(std::string(TrelkConstants::ExitTransitionSceneName));
    co_await TrelkUtils::UnloadAssetsAndCollectGCAsync();
    if (alive.expired()) {
        co_return;
    }
    // Set before the native call, so code that runs during ExitArScene already reads UserExit.
    _exitReason = ExitReason::UserExit;
    ExitArModule();
}

void AppController::ExitArModule() {
    _nativeApiManager.ExitArScene("");
}

}  // namespace trelk
