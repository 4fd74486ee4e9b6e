/*
 * Resolves the active record's cloud anchor and rebuilds its content under the resolved transform.
 * A start signal leads to StartResolvingTrelkAsync, which passes the anchor id to the anchors
 * manager; the outcome returns over the signal bus, not as a return value. Success reports the
 * discovery and starts ProcessTrelkSystemGeneration, while failure shows a popup. Both coroutines
 * run detached and may outlast this object, so each copies the shared _alive flag and checks it
 * after a wait before it touches a member.
 */
#include "module/ar/discovery/ARDiscoveryManager.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Popup.h"
#include "engine/ui/PopupManager.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/ar/ArSessionHelper.h"
#include "module/ar/IPersistentCloudAnchorsManager.h"
#include "module/ar/discovery/DiscoveryFailurePopup.h"
#include "module/content/ITrelkContentSystemGenerator.h"
#include "module/content/TrelkContentSystem.h"
#include "module/core/AppController.h"
#include "module/networking/TrelkDataManager.h"
#include "module/ui/ViewShellPopups.h"

namespace trelk {

namespace {

const engine::Logger ARDiscoveryManagerLog("ARDiscoveryManager");

using ResolveSuccess = TrelkSignals::CloudAnchors::CloudAnchorResolveSuccessSignal;
using ResolveFailure = TrelkSignals::CloudAnchors::CloudAnchorResolveFailureSignal;
using InitViewHidden = TrelkSignals::Core::AppInitViewHiddenSignal;
using StartResolving = TrelkSignals::Core::StartResolvingSignal;

float SecondsSinceStart() {
    return static_cast<float>(engine::Time::RealtimeSinceStartup());
}

}  // namespace

ARDiscoveryManager::ARDiscoveryManager(engine::SignalBus& signalBus,
                                       TrelkDataManager& trelkDataManager,
                                       IPersistentCloudAnchorsManager& persistentCloudAnchorsManager,
                                       ITrelkContentSystemGenerator& trelkContentSystemGenerator,
                                       AppController& appController,
                                       ArAnalyticsManager& arAnalyticsManager,
                                       ArSessionHelper& arSessionHelper)
    : _signalBus(signalBus),
      _trelkDataManager(trelkDataManager),
      _persistentCloudAnchorsManager(persistentCloudAnchorsManager),
      _trelkContentSystemGenerator(trelkContentSystemGenerator),
      _appController(appController),
      _arAnalyticsManager(arAnalyticsManager),
      _arSessionHelper(arSessionHelper) {
}

// Covers an owner that never called Dispose. Running it twice does no more than set the flag to
// false again and clear an empty list.
ARDiscoveryManager::~ARDiscoveryManager() {
    Dispose();
}

// The handlers are connected before the mode change and the session reset, so signals fired during
// either are already received.
void ARDiscoveryManager::Initialize() {
    _subscriptions.push_back(
        _signalBus.Subscribe<InitViewHidden>(this, &ARDiscoveryManager::OnAppInitViewHidden));
    _subscriptions.push_back(
        _signalBus.Subscribe<StartResolving>(this, &ARDiscoveryManager::OnStartResolving));
    _subscriptions.push_back(_signalBus.Subscribe<ResolveSuccess>(
        this, &ARDiscoveryManager::OnCloudAnchorResolvedSuccess));
    _subscriptions.push_back(_signalBus.Subscribe<ResolveFailure>(
        this, &ARDiscoveryManager::OnCloudAnchorResolveFailure));
    _appController.SetCurrentMode(AppMode::Discovery);
    _arSessionHelper.ResetSession();
}

// Coroutines in flight share this flag and stop at their next check. Nothing here sets it back to
// true, so after a Dispose both coroutines return early even if Initialize runs again.
void ARDiscoveryManager::Dispose() {
    *_alive = false;
    _subscriptions.clear();
}

void ARDiscoveryManager::OnAppInitViewHidden(const InitViewHidden& /*signal*/) {
    StartResolvingTrelk();
}

void ARDiscoveryManager::OnStartResolving(const StartResolving& /*signal*/) {
    StartResolvingTrelk();
}

void ARDiscoveryManager::StartResolvingTrelk() {
    // Signal handlers cannot await, so the task is detached; both start signals share this path.
    engine::Forget(StartResolvingTrelkAsync(), "ARDiscoveryManager");
}

engine::Task<void> ARDiscoveryManager::StartResolvingTrelkAsync() {
    // Copied before the first wait, because afterwards this object may be gone and reading the
    // member itself would be invalid.
    const std::shared_ptr<bool> alive = _alive;
    co_await engine::SwitchToMainThread();
    if (!*alive) {
        co_return;
    }
    // The raw pointer is used only up to the end of this coroutine, with no wait in between during
    // which the record could be replaced.
    const TrelkData* record = _trelkDataManager.ActiveTrelk();
    if (record == nullptr) {
        ShowDiscoveryErrorPopup(NoRecordMessage);
        co_return;
    }
    // A missing id and an empty one are treated alike: both are logged and shown as an error, and
    // no resolve is started.
    const std::string cloudAnchorId = record->CloudAnchorId.value_or("");
    if (cloudAnchorId.empty()) {
        ARDiscoveryManagerLog.Error("Trelk {} has no cloud anchor id and cannot be resolved",
                                    record->Id.value_or(""));
        ShowDiscoveryErrorPopup(NoCloudAnchorMessage);
        co_return;
    }
    // Taken just before the request, so the measured duration leaves out the switch to the main
    // thread, and set first in case the answer arrives during the call.
    _startResolvingStartTime = SecondsSinceStart();
    _persistentCloudAnchorsManager.StartResolvingCloudAnchor(cloudAnchorId);
}

void ARDiscoveryManager::OnCloudAnchorResolvedSuccess(const ResolveSuccess& signal) {
    // Returns before the popup, the signals and the analytics, so a success without a transform is
    // not counted as a discovery.
    if (signal.CloudAnchorTransform == nullptr) {
        ARDiscoveryManagerLog.Error("Resolved Cloud Anchor passed through NULL transform");
        return;
    }
    // A missing popup database costs only the popup; the discovery is still reported and rebuilt.
    if (engine::Handle<engine::PopupManager> popups = ViewShellPopups::Database()) {
        popups->Enqueue(std::string(ToString(PopupName::DiscoveredSprayPopup)));
    } else {
        ARDiscoveryManagerLog.Error("No popup database is on screen for DiscoveredSprayPopup");
    }
    SendViewGraphEvent(ViewGraphEvent::SprayDiscovered);
    _signalBus.Fire(TrelkSignals::Trelks::TrelkDiscoveredSignal{});

    // The record can be null here: the success event receives it as it is, and the duration event
    // gets an empty id.
    const TrelkData* record = _trelkDataManager.ActiveTrelk();
    _arAnalyticsManager.DiscoveredTrelkSuccess(record);
    // With a start at 12.5 and the answer at 15.0 the reported duration is 2.5 seconds.
    _arAnalyticsManager.TrackResolveTrelkDuration(record != nullptr ? record->Id.value_or("") : "",
                                                  SecondsSinceStart() - _startResolvingStartTime);
    engine::Forget(ProcessTrelkSystemGeneration(signal.CloudAnchorTransform), "ARDiscoveryManager");
}

// Takes the anchor as a handle because it can be destroyed during the waits below, which a raw
// pointer would not reveal.
engine::Task<void> ARDiscoveryManager::ProcessTrelkSystemGeneration(
    engine::Handle<engine::Transform> anchor) {
    const std::shared_ptr<bool> alive = _alive;
    co_await engine::SwitchToMainThread();
    if (!*alive) {
        co_return;
    }
    // The record as it stands now, kept alive for the rebuild even if the details are replaced.
    const std::shared_ptr<TrelkDetailData> details = _trelkDataManager.ActiveTrelkDetails();
    // Copied up front for the log messages; it stays empty when the details or their record are
    // missing.
    const std::string recordId =
        details && details->TrelkData ? details->TrelkData->Id.value_or("") : "";
    engine::Handle<TrelkContentSystem> system =
        co_await _trelkContentSystemGenerator.GenerateNewSystem();
    if (!*alive) {
        co_return;
    }
    // Stored before the check, so a failed generation also drops the handle to any earlier system.
    _trelkContentSystem = system;
    if (!system) {
        ARDiscoveryManagerLog.Error("Unable to generate TrelkContentSystem for active spray: " +
                                    recordId);
        co_return;
    }
    // Checked only now because the anchor may have vanished while the system was being generated.
    // Without it the system has no place in the world, so it is destroyed and the member is
    // emptied with it.
    if (!anchor) {
        ARDiscoveryManagerLog.Error("The resolved cloud anchor was gone before trelk " + recordId +
                                    " could be rebuilt under it");
        engine::Object::Destroy(&system->GetGameObject());
        _trelkContentSystem = {};
        co_return;
    }
    engine::Transform& transform = system->GetTransform();
    // The system takes the anchor's pose first and is then parented to it. The local scale comes
    // last, so that whatever reparenting did to it is overwritten with one.
    transform.SetPositionAndRotation(anchor->Position(), anchor->Rotation());
    transform.SetParent(anchor.Get(), true);
    transform.SetLocalScale(engine::Vector3::One());
    // The details may be missing although an anchor was resolved; the generated system then stays
    // under the anchor without rebuilt content.
    if (!details || !details->TrelkData) {
        ARDiscoveryManagerLog.Error("Trelk " + recordId + " has no record to rebuild");
        co_return;
    }
    // This shared_ptr points at the record inside the details but shares ownership of the whole
    // details object, so the record stays valid during Recreate without being copied.
    const std::shared_ptr<TrelkData> data(details, &*details->TrelkData);
    (void)co_await _trelkContentSystemGenerator.Recreate(system, data);
}

// The signal's error text reaches the user unchanged.
void ARDiscoveryManager::OnCloudAnchorResolveFailure(const ResolveFailure& signal) {
    ShowDiscoveryErrorPopup(signal.Error);
}

void ARDiscoveryManager::ShowDiscoveryErrorPopup(const std::string& message) {
    engine::Handle<engine::Popup> popup = ViewShellPopups::Get(PopupName::DiscoveryFailurePopup);
    if (!popup) {
        ARDiscoveryManagerLog.Error("Could not get the discovery failure popup");
        return;
    }
    // Only a DiscoveryFailurePopup can take the message, so a popup of another type is not shown.
    // The text is set before Show so that the popup opens with it.
    if (auto* failure = dynamic_cast<DiscoveryFailurePopup*>(popup.Get())) {
        failure->SetErrorMessage(message);
        (void)ViewShellPopups::Show(PopupName::DiscoveryFailurePopup);
    }
}

}  // namespace trelk
