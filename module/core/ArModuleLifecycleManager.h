#pragma once
// Re-announces the module to the host when the app comes back after the module handed control
// over (outside Android, where the host drives this itself). A component on its own app-wide
// scene object; it hears pause and resume from the engine's lifecycle moments while enabled.

#include "engine/base/ApplicationLifecycle.h"
#include "engine/base/Connection.h"
#include "engine/scene/Component.h"
#include "module/core/AppController.h"
#include "module/core/INativeAPIManager.h"

namespace trelk {

class ArModuleLifecycleManager final : public engine::Component {
public:
    // `lifecycle` belongs to the engine and outlives the component.
    ArModuleLifecycleManager(AppController& appController, INativeAPIManager& nativeApiManager,
                             engine::ApplicationLifecycle& lifecycle, bool runningOnAndroid);

    void OnApplicationPause(bool paused);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    AppController& _appController;
    INativeAPIManager& _nativeApiManager;
    engine::ApplicationLifecycle& _lifecycle;
    bool _runningOnAndroid;
    engine::Connection _onPause;
};

// Whether this build runs on Android (where the host re-announces the module itself).
[[nodiscard]] bool RunningOnAndroid();

}  // namespace trelk
