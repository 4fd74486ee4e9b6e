/*
 * Prepares the charity part of a screen when it starts to show, and handles its photo and donate
 * buttons. Inject supplies the services and SetElements the widgets, whose clicks lead to
 * ShowPhotoCaptureView and OnDonate. Both handlers and InitUI read the active record afresh from
 * TrelkDataManager instead of keeping a copy, so they follow whichever trelk is current. The photo
 * path ends in an event to the view graph, the donate path in the browser and a backend call.
 */
#include "module/ar/discovery/TrelkDiscoveredView.h"

#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/networking/NetworkingManager.h"
#include "module/networking/TrelkDataManager.h"
#include "module/ui/ViewShellPopups.h"
#include "platform/device/IBrowser.h"

#include <string>

namespace trelk {

namespace {
const engine::Logger TrelkDiscoveredViewLog("TrelkDiscoveredView");
}

TrelkDiscoveredView::TrelkDiscoveredView() {
    // Tied to the start of showing, not its end, so the panels are already hidden while the view
    // appears.
    _showStartedListener = View().onShowStarted.Subscribe([this] { InitUI(); });
}

void TrelkDiscoveredView::SetElements(engine::Button* showPhotoCaptureButton,
                                      engine::GameObject* charityPanel,
                                      engine::GameObject* charityTipsPanel,
                                      engine::Text* charityNameText, engine::Button* donateButton) {
    _showPhotoCaptureButton = showPhotoCaptureButton;
    _charityPanel = charityPanel;
    _charityTipsPanel = charityTipsPanel;
    _charityNameText = charityNameText;
    _donateButton = donateButton;
    // Both connections are dropped before the null checks below, so a button replaced by null
    // stops calling this view.
    _photoListener.Release();
    _donateListener.Release();
    if (showPhotoCaptureButton != nullptr) {
        _photoListener = showPhotoCaptureButton->onClick.Subscribe([this] { ShowPhotoCaptureView(); });
    }
    if (donateButton != nullptr) {
        _donateListener = donateButton->onClick.Subscribe([this] { OnDonate(); });
    }
}

void TrelkDiscoveredView::Inject(engine::Resolver& resolver) {
    _trelkDataManager = &resolver.Resolve<TrelkDataManager>();
    _networkingManager = &resolver.Resolve<NetworkingManager>();
    _arAnalyticsManager = resolver.TryResolve<ArAnalyticsManager>();
    _browser = resolver.TryResolve<platform::IBrowser>();
}

void TrelkDiscoveredView::InitUI() {
    const TrelkData* record = _trelkDataManager != nullptr ? _trelkDataManager->ActiveTrelk() : nullptr;
    // Without a record nothing is touched: panels and name keep the state they had.
    if (record == nullptr) {
        return;
    }
    ShowCharityTipsUI(false);
    if (engine::GameObject* panel = _charityPanel.Get()) {
        panel->SetActive(false);
    }
    // A charity with no name empties the text, so a name from an earlier trelk does not remain.
    if (engine::Text* name = _charityNameText.Get(); name != nullptr && record->Charity) {
        name->SetText(record->Charity->Name.value_or(""));
    }
}

void TrelkDiscoveredView::ShowCharityTipsUI(bool show) {
    if (engine::GameObject* tips = _charityTipsPanel.Get()) {
        tips->SetActive(show);
    }
}

void TrelkDiscoveredView::OnDonate() {
    const TrelkData* record = _trelkDataManager != nullptr ? _trelkDataManager->ActiveTrelk() : nullptr;
    // Getting past this check also proves that _trelkDataManager is set, since the record came
    // from it; the code below uses the manager without testing it again.
    if (record == nullptr || !record->Charity) {
        TrelkDiscoveredViewLog.Warning("The trelk has no charity to donate to");
        return;
    }
    const std::string url = record->Charity->URL.value_or("");
    // An absent URL and an empty one are treated alike, and leaving here also skips the donation
    // request.
    if (url.empty()) {
        TrelkDiscoveredViewLog.Warning("The trelk's charity has no address to open");
        return;
    }
    if (_browser == nullptr) {
        TrelkDiscoveredViewLog.Error("No browser is bound to open the charity's address");
    } else {
        _browser->OpenUrl(url);
    }
    // The manager's active id wins, and the record's own Id is the fallback. With no active id and
    // a record Id of "a1" the request carries "a1"; with neither it carries an empty string.
    const std::string id = _trelkDataManager->ActiveTrelkId().value_or(record->Id.value_or(""));
    // _networkingManager needs no check here: Inject sets it together with _trelkDataManager, and
    // a record can be present only after that. The request is not awaited, so the button handler
    // returns at once.
    engine::Forget(_networkingManager->DonationFormCreate(id, record->Charity->Id),
                   "TrelkDiscoveredView");
}

// Analytics and record are both optional here: without a record the reports carry an empty id, and
// the graph event is sent in any case, so the photo capture step does not depend on either.
void TrelkDiscoveredView::ShowPhotoCaptureView() {
    const TrelkData* record = _trelkDataManager != nullptr ? _trelkDataManager->ActiveTrelk() : nullptr;
    const std::string id = record != nullptr ? record->Id.value_or("") : "";
    if (_arAnalyticsManager != nullptr) {
        _arAnalyticsManager->DiscoveryShowPhotoCaptureTapped(id);
        _arAnalyticsManager->DiscoveryFirstUseTool("photoshoot", id);
    }
    SendViewGraphEvent(ViewGraphEvent::EnablePhotoCapture);
}

}  // namespace trelk
