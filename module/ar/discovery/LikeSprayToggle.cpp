/*
 * Keeps a toggle in step with the active trelk's IsCollected flag and turns the user's changes
 * into a backend request. Data flows both ways: enabling the component or discovering a trelk
 * copies the flag to the toggle silently, while a change event writes the flag, starts the request
 * and shows a popup. The shared state is the details object owned through TrelkDataManager, so
 * Inject must have run before a change can be handled.
 */
#include "module/ar/discovery/LikeSprayToggle.h"

#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "engine/di/SignalBus.h"
#include "engine/ui/Toggle.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/core/AppController.h"
#include "module/networking/NetworkingManager.h"
#include "module/networking/TrelkDataManager.h"
#include "module/ui/ViewShellPopups.h"

#include <string>

namespace trelk {

namespace {
const engine::Logger LikeSprayToggleLog("LikeSprayToggle");
}

void LikeSprayToggle::SetToggle(engine::Toggle* toggle) {
    _toggle = toggle;
    // The old connection goes first, so after a swap only the new toggle reaches
    // OnToggleValueChanged, and passing null simply disconnects.
    _toggleListener.Release();
    if (toggle != nullptr) {
        _toggleListener =
            toggle->onValueChanged.Subscribe([this](bool isOn) { OnToggleValueChanged(isOn); });
    }
}

void LikeSprayToggle::Inject(engine::Resolver& resolver) {
    _signalBus = &resolver.Resolve<engine::SignalBus>();
    _networkingManager = &resolver.Resolve<NetworkingManager>();
    _trelkDataManager = &resolver.Resolve<TrelkDataManager>();
    _appController = &resolver.Resolve<AppController>();
    _arAnalyticsManager = resolver.TryResolve<ArAnalyticsManager>();
    // Subscribed last, when the pointers above are set, because the handler reads
    // _trelkDataManager.
    _discoveredListener = _signalBus->Subscribe<TrelkSignals::Trelks::TrelkDiscoveredSignal>(
        this, &LikeSprayToggle::OnTrelkDiscovered);
}

void LikeSprayToggle::OnEnable() {
    UpdateLikeToggleStatus();
}

void LikeSprayToggle::OnTrelkDiscovered(const TrelkSignals::Trelks::TrelkDiscoveredSignal&) {
    UpdateLikeToggleStatus();
}

void LikeSprayToggle::UpdateLikeToggleStatus() {
    engine::Toggle* toggle = _toggle.Get();
    // The component can be enabled before it has a toggle or its services; the later discovery
    // signal or enable then brings the toggle up to date.
    if (toggle == nullptr || _trelkDataManager == nullptr) {
        return;
    }
    const std::shared_ptr<TrelkDetailData>& details = _trelkDataManager->ActiveTrelkDetails();
    // A notifying setter would run OnToggleValueChanged and send a collect request for what is
    // merely a display update. Missing details show as not collected.
    toggle->SetIsOnWithoutNotify(details != nullptr && details->IsCollected);
}

void LikeSprayToggle::OnToggleValueChanged(bool isOn) {
    if (_trelkDataManager == nullptr || _networkingManager == nullptr) {
        LikeSprayToggleLog.Error("The like toggle changed before it was injected");
        return;
    }
    const std::shared_ptr<TrelkDetailData>& details = _trelkDataManager->ActiveTrelkDetails();
    const TrelkData* record = _trelkDataManager->ActiveTrelk();
    if (details == nullptr || record == nullptr) {
        // Nothing to collect: put the control back as it was.
        LikeSprayToggleLog.Error("There is no trelk to like");
        UpdateLikeToggleStatus();
        return;
    }
    const std::string id = record->Id.value_or("");
    // The first-use report goes out in whatever mode the app is, but the liked or unliked report
    // is limited to Discovery mode.
    if (_arAnalyticsManager != nullptr) {
        _arAnalyticsManager->DiscoveryFirstUseTool("like", id);
        if (_appController != nullptr && _appController->CurrentMode() == AppMode::Discovery) {
            _arAnalyticsManager->TrelkLikedOrUnliked(isOn, id);
        }
    }
    // Written before the request is started and without waiting for it, so an
    // UpdateLikeToggleStatus that runs meanwhile shows the user's choice and does not flip the
    // toggle back.
    details->IsCollected = isOn;
    engine::Forget(_networkingManager->CollectTrelk(id, isOn), "LikeSprayToggle");
    // Emptied first so that quick changes do not pile up: after on, off, on, the popups still
    // queued from the earlier changes are dropped in favour of the latest.
    ViewShellPopups::ClearQueue();
    (void)ViewShellPopups::Show(isOn ? PopupName::SprayAddedToCollection
                                     : PopupName::SprayRemovedFromCollection);
}

}  // namespace trelk
