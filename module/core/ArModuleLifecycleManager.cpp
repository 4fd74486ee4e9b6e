/*
 * Passes the engine's pause and resume events, while the component is enabled, to a check of the
 * controller's exit reason. A resume after a user exit or a publish makes it call the host bridge;
 * pauses and other reasons are only logged. On Android the handler returns before either.
 */
#include "module/core/ArModuleLifecycleManager.h"

#include "engine/base/log.h"
#include "module/core/TrelkConstants.h"

#include <string>

namespace trelk {

namespace {
const engine::Logger ArModuleLifecycleManagerLog("ArModuleLifecycleManager");
}

ArModuleLifecycleManager::ArModuleLifecycleManager(AppController& appController,
                                                   INativeAPIManager& nativeApiManager,
                                                   engine::ApplicationLifecycle& lifecycle,
                                                   bool runningOnAndroid)
    : _appController(appController),
      _nativeApiManager(nativeApiManager),
      _lifecycle(lifecycle),
      _runningOnAndroid(runningOnAndroid) {
}

void ArModuleLifecycleManager::OnEnable() {
    // Enabling again while connected keeps the one subscription, so a single resume is not handled
    // twice.
    if (!_onPause.IsConnected()) {
        _onPause = _lifecycle.SubscribePause([this](bool paused) { OnApplicationPause(paused); });
    }
}

void ArModuleLifecycleManager::OnDisable() {
    _onPause.Release();
}

void ArModuleLifecycleManager::OnApplicationPause(bool paused) {
    if (_runningOnAndroid) {
        return;
    }
    const ExitReason reason = _appController.GetExitReason();
    ArModuleLifecycleManagerLog.Info(
        std::string(paused ? "Dev_ApplicationPaused" : "Dev_ApplicationResumed") +
        ", exit reason: " + std::string(ToString(reason)));
    // The reason is read but not cleared, so each further resume announces again until other code
    // changes it.
    if (!paused && (reason == ExitReason::UserExit || reason == ExitReason::Publish)) {
        _nativeApiManager.OnArModuleReady();
    }
}

bool RunningOnAndroid() {
#if defined(__ANDROID__)
    return true;
#else
    return false;
#endif
}

}  // namespace trelk
