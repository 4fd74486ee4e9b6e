/*
 * Decides what a host command does to the running module. Initialize hooks the handlers to
 * NativeController's static events and Dispose unhooks them. The create and discover handlers
 * first ask IsRunningAndNotLeft whether the command is redundant, then save and clear the exit
 * reason, and LoadModeScene uses the saved reason to pick a direct load or one through the
 * transition scene.
 */
#include "module/core/NativeEventManager.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "module/core/NativeController.h"
#include "module/core/TrelkConstants.h"
#include "module/core/TrelkSignals.h"

namespace trelk {

namespace {
const engine::Logger NativeEventManagerLog("NativeEventManager");
}

NativeEventManager::NativeEventManager(engine::SignalBus& signalBus, AppController& appController,
                                       IActiveTrelkIdHolder& trelkDataManager,
                                       SceneLoader& sceneLoader)
    : _signalBus(signalBus),
      _appController(appController),
      _trelkDataManager(trelkDataManager),
      _sceneLoader(sceneLoader) {
}

// The events keep a plain pointer to this object, so Dispose must run before it is destroyed.
// Calling this twice is harmless: Add refuses a pair that is already present.
void NativeEventManager::Initialize() {
    NativeController::SetFirebaseTokenEvent.Add(this, &NativeEventManager::OnSetFirebaseTokenEvent);
    NativeController::CreateSprayEvent.Add(this, &NativeEventManager::OnCreateSpray);
    NativeController::EditSprayEvent.Add(this, &NativeEventManager::OnEditSpray);
    NativeController::LiveViewSprayEvent.Add(this, &NativeEventManager::OnDiscoverTrelk);
    _attached = true;
}

void NativeEventManager::Dispose() {
    // Makes a second Dispose, or one without Initialize, do nothing.
    if (!_attached) {
        return;
    }
    NativeController::SetFirebaseTokenEvent.Remove(this,
                                                   &NativeEventManager::OnSetFirebaseTokenEvent);
    NativeController::CreateSprayEvent.Remove(this, &NativeEventManager::OnCreateSpray);
    NativeController::EditSprayEvent.Remove(this, &NativeEventManager::OnEditSpray);
    NativeController::LiveViewSprayEvent.Remove(this, &NativeEventManager::OnDiscoverTrelk);
    _attached = false;
}

// An empty token is fired like any other; only the log text differs.
void NativeEventManager::OnSetFirebaseTokenEvent(const std::string& token) {
    NativeEventManagerLog.Info(token.empty() ? "Received an empty auth token from the host"
                                             : "Received an auth token from the host");
    _signalBus.Fire(TrelkSignals::Networking::FirebaseAccessTokenRefreshedSignal{token});
}

bool NativeEventManager::IsRunningAndNotLeft(AppMode mode) const {
    // CurrentMode alone is not enough: after a publish it may still name the creation scene. With
    // mode Creation and reason Publish this returns false, so a new create command loads the scene
    // again.
    if (_appController.CurrentMode() != mode ||
        _appController.GetExitReason() != ExitReason::None) {
        return false;
    }
    if (_appController.IsInitFlowWaitingForToken()) {
        // The scene never got past its init view; this command is the host's retry after the
        // token it lacked.
        NativeEventManagerLog.Info(
            std::string(ToString(mode)) +
            " scene waits for an auth token; the command runs its init flow again");
        return false;
    }
    return true;
}

void NativeEventManager::OnCreateSpray() {
    if (IsRunningAndNotLeft(AppMode::Creation)) {
        NativeEventManagerLog.Info("Creation scene already running; load skipped");
        return;
    }
    NativeEventManagerLog.Info("Starting the creation flow");
    // Read before the reset: LoadModeScene needs the old reason, and after the reset it would see
    // None and never choose the transition scene.
    const ExitReason previous = _appController.GetExitReason();
    ResetExitReason();
    LoadModeScene(std::string(TrelkConstants::CreationSceneName), previous);
}

// The command ends here: no signal is fired, and neither the active id nor the scene changes.
void NativeEventManager::OnEditSpray(const std::string& /*trelkId*/) {
    NativeEventManagerLog.Error("Edit spray not supported");
}

void NativeEventManager::OnDiscoverTrelk(const std::string& trelkId) {
    if (IsRunningAndNotLeft(AppMode::Discovery)) {
        NativeEventManagerLog.Info("Discovery scene already running; load skipped");
        return;
    }
    NativeEventManagerLog.Info("Starting the discovery flow for trelk " + trelkId);
    // Set only once the command is accepted, and before the load begins, so the id is in place
    // when the scene starts. An empty id is stored as a set id, not as none.
    _trelkDataManager.SetActiveTrelkId(trelkId);
    const ExitReason previous = _appController.GetExitReason();
    ResetExitReason();
    LoadModeScene(std::string(TrelkConstants::DiscoverySceneName), previous);
}

// Until the reason is back to None, IsRunningAndNotLeft treats the scene as left, and a repeated
// command would load it again.
void NativeEventManager::ResetExitReason() {
    _appController.SetExitReason(ExitReason::None);
}

// Only Publish takes the detour; every other reason, None included, loads the scene directly.
void NativeEventManager::LoadModeScene(const std::string& sceneName, ExitReason previousReason) {
    if (previousReason == ExitReason::Publish) {
        // The creation scene is still loaded behind the host's publish screen: release it first.
        engine::Forget(LoadSceneWithTransition(sceneName), "NativeEventManager");
    } else {
        _sceneLoader.LoadScene(sceneName);
    }
}

// The name is taken by value because the coroutine outlives the caller's string once it suspends.
engine::Task<void> NativeEventManager::LoadSceneWithTransition(std::string sceneName) {
    // The manager may be destroyed while the task is suspended, so what is needed later is copied
    // to locals first. _alive dies with the manager, which makes the weak pointer expire.
    const std::weak_ptr<bool> alive = _alive;
    SceneLoader& loader = _sceneLoader;
    co_await engine::SwitchToMainThread();
    co_await loader.LoadSceneAsync(std::string(TrelkConstants::ExitTransitionSceneName));
    co_await engine::EndOfFrame();
    // With the manager gone, the flow stops at the transition scene instead of loading the mode
    // scene.
    if (alive.expired()) {
        co_return;
    }
    co_await loader.LoadSceneAsync(std::move(sceneName));
}

}  // namespace trelk
