#pragma once
// Re-announces the module to the host when the app comes back after the module handed control
// over (outside Android, where the host drives this itself). A component on its own app-wide
// scene object; the runtime reports pause and resume through OnApplicationPause.

#include "engine/scene/Component.h"
#include "module/core/AppController.h"
#include "module/core/INativeAPIManager.h"

namespace trelk {

class ArModuleLifecycleManager final : public engine::Component {
public:
    ArModuleLifecycleManager(AppController& appController, INativeAPIManager& nativeApiManager,
                             bool runningOnAndroid);

    void OnApplicationPause(bool paused);

private:
    AppController& _appController;
    INativeAPIManager& _nativeApiManager;
    bool _runningOnAndroid;
};

// Whether this build runs on Android (where the host re-announces the module itself).
[[nodiscard]] bool RunningOnAndroid();

}  // namespace trelk
