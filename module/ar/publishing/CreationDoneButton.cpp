/*
 * Turns a count of content objects into an enabled or disabled button, and a press into a fixed
 * run of calls and signals. Start and the content signal both go through RefreshButtonState, so
 * they apply one rule. Inject has to run before Start, because without the stored bus Start makes
 * no subscription and the state would never follow later changes.
 */
#include "module/ar/publishing/CreationDoneButton.h"

#include "engine/di/Resolver.h"
#include "engine/di/SignalBus.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/ar/ARFocalTarget.h"
#include "module/content/IActiveContentSystemSource.h"
#include "module/content/TrelkContentSystem.h"
#include "module/core/TrelkSignals.h"
#include "module/media/VideoPlayerManager.h"
#include "module/ui/ViewShellPopups.h"

namespace trelk {

void CreationDoneButton::Inject(engine::Resolver& resolver) {
    _signalBus = &resolver.Resolve<engine::SignalBus>();
    _videoPlayerManager = resolver.TryResolve<VideoPlayerManager>();
    _creationToolsManager = resolver.TryResolve<IActiveContentSystemSource>();
    _arAnalyticsManager = resolver.TryResolve<ArAnalyticsManager>();
    _arFocalTarget = resolver.TryResolve<ARFocalTarget>();
}

void CreationDoneButton::Start() {
    RefreshButtonState();
    if (_signalBus != nullptr) {
        // The handler ignores the signal's payload and counts afresh, so a repeated or missed
        // signal cannot make the state drift.
        _onContentUpdated = _signalBus->Subscribe<
            TrelkSignals::CreationTools::TrelkContentSystemContentUpdatedSignal>(
            [this](const TrelkSignals::CreationTools::TrelkContentSystemContentUpdatedSignal&) {
                RefreshButtonState();
            });
    }
}

void CreationDoneButton::RefreshButtonState() {
    engine::Button* button = BaseButton();
    if (button == nullptr) {
        return;
    }
    const TrelkContentSystem* system = _creationToolsManager != nullptr
                                           ? _creationToolsManager->ActiveTrelkContentSystem()
                                           : nullptr;
    // With RequiredStickerCount at 1, a count of 0 disables the button and a count of 1 enables
    // it. Having no source or no active system disables it as well.
    button->SetInteractable(system != nullptr && system->AllObjectsCount() >= RequiredStickerCount);
}

void CreationDoneButton::HandleButtonClick() {
    SendViewGraphEvent(ViewGraphEvent::HideTextToolView);
    if (_arAnalyticsManager != nullptr) {
        _arAnalyticsManager->CreationDoneTapped();
    }
    if (_videoPlayerManager != nullptr) {
        // With its skip button: closing the clip is what leads on to the sweep.
        _videoPlayerManager->PlayVideo(photosphereTutorialVideo, true);
    }
    if (_signalBus != nullptr) {
        _signalBus->Fire(TrelkSignals::CreationTools::SetManipulationStateSignal(false));
    }
    if (_arFocalTarget != nullptr) {
        _arFocalTarget->SetLockedStateVisibility(false);
    }
}

}  // namespace trelk
