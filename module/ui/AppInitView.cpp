/*
 * Two triggers lead into one init flow: the View's show-finished event, and the first Start of a
 * view that was built visible. StartInitFlow guards both against overlap and against a view
 * without services. The flow is a coroutine that can outlive the view, so it shares ownership of
 * the running flag and checks a handle to the view after its waits before touching members.
 */
#include "module/ui/AppInitView.h"

#include "engine/assets/AssetCatalog.h"
#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "module/core/AppController.h"
#include "module/core/TrelkSignals.h"
#include "module/core/TrelkUtils.h"
#include "module/networking/NetworkingManager.h"
#include "module/ui/ViewShellPopups.h"

namespace trelk {

namespace {
const engine::Logger AppInitViewLog("AppInitView");
}

AppInitView::AppInitView() {
    // Released with the view, so `this` never outlives the listener.
    _showFinishedListener = View().onShowFinished.Subscribe([this] { StartInitFlow(); });
}

AppInitView::~AppInitView() = default;

void AppInitView::Inject(engine::Resolver& resolver) {
    _signalBus = &resolver.Resolve<engine::SignalBus>();
    _networkingManager = &resolver.Resolve<NetworkingManager>();
    _appSettings = &resolver.Resolve<AppSettings>();
    _arSession = &resolver.Resolve<IArSessionReset>();
    _appController = &resolver.Resolve<AppController>();
    _catalog = resolver.TryResolve<engine::AssetCatalog>();
    // Comes after the services are stored, because a finished show starts the flow that uses them.
    if (!View().IsVisible()) {
        View().Show();
    }
}

// The count test prevents a second flow when a show has already started one before the first
// frame.
void AppInitView::Start() {
    // Built active: the view counts as shown without a show of its own.
    if (_flowsStarted == 0 && View().State() == engine::ViewState::Visible) {
        StartInitFlow();
    }
}

void AppInitView::StartInitFlow() {
    if (*_running) {
        return;
    }
    // Tested before the count rises, so a refused start is not included in InitFlowsStarted.
    if (_signalBus == nullptr) {
        AppInitViewLog.Error(
            "The init flow needs the scene's services; this view was never injected");
        return;
    }
    ++_flowsStarted;
    engine::Forget(InitFlowAsync(), "AppInitView");
}

engine::Task<void> AppInitView::InitFlowAsync() {
    std::shared_ptr<bool> running = _running;
    *running = true;
    // Clears the flag on every way out, early returns and exceptions included, through its own
    // share of it, so this works even after the view is gone.
    struct Clear {
        std::shared_ptr<bool> flag;
        ~Clear() { *flag = false; }
    } clear{running};
    engine::Handle<AppInitView> self(this);

    co_await engine::SwitchToMainThread();
    if (!self) {
        co_return;
    }
    if (TrelkUtils::IsEditor()) {
        _signalBus->Fire(TrelkSignals::Networking::FirebaseAccessTokenRefreshedSignal{
            _appSettings->DebugAuthToken});
    } else if (_networkingManager->DefaultAccessToken().empty()) {
        AppInitViewLog.Error("Uh oh, we are in an AR scene on a device without logging in...");
        _appController->SetInitFlowWaitingForToken(true);
        // Clear resets the flag here too, so a later show can start a new flow.
        co_return;
    }
    _appController->SetInitFlowWaitingForToken(false);
    _arSession->ResetSession();
    co_await _graphInitializer.InitGraphAsync(_catalog, nullptr);
    if (!self) {
        co_return;
    }
    // No member is touched between these two waits, so one check after the second is enough.
    co_await engine::EndOfFrame();
    co_await engine::EndOfFrame();
    if (!self) {
        co_return;
    }
    OnAppInitComplete();
}

void AppInitView::OnAppInitComplete() {
    AppInitViewLog.Info("The init flow has finished");
    // Set before the notifications, so a listener that asks IsInitComplete gets true.
    _initComplete = true;
    SendViewGraphEvent(ViewGraphEvent::AppInitComplete);
    _signalBus->Fire(TrelkSignals::Core::AppInitViewHiddenSignal{});
}

}  // namespace trelk
