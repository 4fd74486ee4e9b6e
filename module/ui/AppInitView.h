#pragma once
// The first view of every AR scene. When its show has finished it runs the init flow as a
// fire-and-forget task:
//   1. on the main thread;
//   2. editor runs: fire FirebaseAccessTokenRefreshedSignal with AppSettings.DebugAuthToken;
//   3. device runs: without an auth token, log an error and stop (the scene stays on this view
//      until the host sends a token and a new command; the app controller notes the stop, so that
//      a command for the running mode loads the scene again instead of being ignored);
//   4. reset the AR session;
//   5. load the scene's flow graph (its ViewGraphInitializer, no parent);
//   6. wait for the end of the frame twice;
//   7. OnAppInitComplete: send "AppInitComplete" to the flow graph and fire AppInitViewHiddenSignal,
//      which starts the scene's own flow.
// The view shows itself when its scene wires it (a view built active counts as shown and starts
// in its first frame). A flow runs at most once at a time, and stops quietly when the view is
// destroyed while it waits.

#include "engine/async/Task.h"
#include "engine/base/Connection.h"
#include "engine/di/IInjectable.h"
#include "engine/di/SignalBus.h"
#include "module/core/Settings.h"
#include "module/ui/BaseUIView.h"
#include "module/ui/IArSessionReset.h"
#include "module/ui/ViewGraphInitializer.h"

#include <cstdint>
#include <memory>

namespace engine {
class AssetCatalog;
}

namespace trelk {

class AppController;
class NetworkingManager;

class AppInitView : public BaseUIView, public engine::IInjectable {
public:
    AppInitView();
    ~AppInitView() override;

    // The event bus, NetworkingManager, AppSettings, IArSessionReset and AppController (all
    // required), and the asset catalogue when one is bound. Shows the view when it is hidden.
    void Inject(engine::Resolver& resolver) override;

    [[nodiscard]] ViewGraphInitializer& GraphInitializer() { return _graphInitializer; }

    // Flows started so far, and whether one is running now.
    [[nodiscard]] int InitFlowsStarted() const { return _flowsStarted; }
    [[nodiscard]] bool IsInitFlowRunning() const { return *_running; }
    // True once a flow has reached its completion step.
    [[nodiscard]] bool IsInitComplete() const { return _initComplete; }

protected:
    void Start() override;
    // The flow's last step; overrides may add to it.
    virtual void OnAppInitComplete();

    [[nodiscard]] engine::SignalBus* SignalBus() const { return _signalBus; }

private:
    void StartInitFlow();
    engine::Task<void> InitFlowAsync();

    engine::SignalBus* _signalBus = nullptr;
    NetworkingManager* _networkingManager = nullptr;
    const AppSettings* _appSettings = nullptr;
    IArSessionReset* _arSession = nullptr;
    AppController* _appController = nullptr;
    engine::AssetCatalog* _catalog = nullptr;
    ViewGraphInitializer _graphInitializer;
    engine::Connection _showFinishedListener;
    int _flowsStarted = 0;
    bool _initComplete = false;
    // Shared with the running flow, which may outlive the view.
    std::shared_ptr<bool> _running = std::make_shared<bool>(false);
};

}  // namespace trelk
