#pragma once
// The app-wide controller of the module's mode and of why control was last handed back to the
// host; runs the exit sequence that replaces the AR scene by the transition scene and returns to
// the host. Lives in the app-wide context, which owns it; collaborators are given at construction.

#include "engine/async/Task.h"
#include "engine/base/Connection.h"
#include "engine/di/Lifecycle.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/SceneManager.h"
#include "engine/storage/Preferences.h"
#include "module/core/IActiveTrelkIdHolder.h"
#include "module/core/INativeAPIManager.h"
#include "module/core/SceneLoader.h"
#include "module/core/TrelkConstants.h"
#include "module/core/TrelkSignals.h"

#include <memory>
#include <string_view>

namespace trelk {

class AppController final : public engine::IInitializable, public engine::IDisposable {
public:
    // Persisted once the user has been through the first scan; its mere presence counts.
    static constexpr std::string_view FirstScanKey = "firstscankey";

    AppController(engine::SignalBus& signalBus, IActiveTrelkIdHolder& trelkDataManager,
                  INativeAPIManager& nativeApiManager, engine::Preferences& preferences,
                  SceneLoader& sceneLoader);

    void Initialize() override;
    void Dispose() override;

    // The mode of the AR scene initialised last; Creation until one does. Not reset on exit.
    [[nodiscard]] AppMode CurrentMode() const { return _currentMode; }
    void SetCurrentMode(AppMode mode) { _currentMode = mode; }

    [[nodiscard]] ExitReason GetExitReason() const { return _exitReason; }
    void SetExitReason(ExitReason reason) { _exitReason = reason; }

    // Whether the running AR scene's init flow stopped for want of an auth token: the host's next
    // command for that mode must then run the scene again instead of being ignored as a repeat.
    // The init view sets it when it stops (and clears it when it passes); unloading the scene
    // clears it.
    [[nodiscard]] bool IsInitFlowWaitingForToken() const { return _initFlowWaitingForToken; }
    void SetInitFlowWaitingForToken(bool waiting) { _initFlowWaitingForToken = waiting; }

    // True while the persisted key does not exist (any stored value, 0 included, makes it false).
    [[nodiscard]] bool IsFirstTimeScanning() const;
    // Stores 1 or 0 under the key; write failures of the store reach the caller.
    void SetFirstTimeScanning(bool flag);

    // Switches to the main thread, then fires ApplicationInitCompleteSignal.
    engine::Task<void> InitializeApplication();
    // Sets the active trelk id and loads "Discovery" at once, without looking at the mode or
    // changing the exit reason.
    void HandleDiscoverSpraySignal(const TrelkSignals::Trelks::DiscoverTrelkSignal& signal);
    // Starts the exit sequence; a second request while one runs is ignored, so a double tap
    // leaves once.
    void UnloadArModule();
    // Transition scene (awaited), asset release (awaited), ExitReason = UserExit, then the host's
    // exit. A failed transition load ends the task before the host is called.
    engine::Task<void> UnloadArModuleAsync();
    // The host's exit with the empty text.
    void ExitArModule();

    [[nodiscard]] bool IsExiting() const { return _exiting; }

private:
    engine::SignalBus& _signalBus;
    IActiveTrelkIdHolder& _trelkDataManager;
    INativeAPIManager& _nativeApiManager;
    engine::Preferences& _preferences;
    SceneLoader& _sceneLoader;

    AppMode _currentMode = AppMode::Creation;
    ExitReason _exitReason = ExitReason::Initializing;
    bool _initFlowWaitingForToken = false;
    engine::Connection _onExit;
    engine::Connection _onDiscover;
    engine::Connection _sceneUnloadedListener;
    bool _exiting = false;
    // Expires with the controller; tasks that outlive it check it after each wait.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace trelk
