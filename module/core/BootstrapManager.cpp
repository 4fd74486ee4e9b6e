/*
 * Runs start-up as a detached task: the release pass is awaited first, and the host is told only
 * if the service still exists afterwards.
 */
#include "module/core/BootstrapManager.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "module/core/TrelkUtils.h"

namespace trelk {

namespace {
const engine::Logger BootstrapManagerLog("BootstrapManager");
}

void BootstrapManager::Initialize() {
    BootstrapManagerLog.Info("InitProject");
    engine::Forget(InitProjectAsync(), "BootstrapManager");
}

engine::Task<void> BootstrapManager::InitProjectAsync() {
    // Taken before the first wait and kept in the coroutine, so it can be tested after the manager
    // is destroyed.
    const std::weak_ptr<bool> alive = _alive;
    co_await engine::SwitchToMainThread();
    co_await TrelkUtils::UnloadAssetsAndCollectGCAsync();
    // The start-up scene may have been replaced while assets were released.
    if (alive.expired()) {
        co_return;
    }
    ProcessAppFlow();
}

void BootstrapManager::ProcessAppFlow() {
    _nativeApiManager.OnArModuleReady();
}

}  // namespace trelk
