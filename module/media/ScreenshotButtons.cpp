// The save and share buttons of the photo view: both act on the last capture, with the watermark.

#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "engine/scene/Handle.h"
#include "engine/ui/UiImage.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/core/AppController.h"
#include "module/media/SaveScreenshotButton.h"
#include "module/media/ScreenshotManager.h"
#include "module/media/ShareScreenshotButton.h"
#include "module/ui/ViewShellPopups.h"

namespace trelk {

// ---- save ----

SaveScreenshotButton::SaveScreenshotButton() {
    if (engine::UiImage* image = BaseImage()) {
        // Taken before a save can swap the sprite, so OnEnable has the original to go back to.
        _downloadImageSprite = image->GetSprite();
    }
}

void SaveScreenshotButton::Inject(engine::Resolver& resolver) {
    _screenshotManager = &resolver.Resolve<ScreenshotManager>();
    _appController = &resolver.Resolve<AppController>();
    // Analytics are optional: null here only means that nothing is reported.
    _analytics = resolver.TryResolve<ArAnalyticsManager>();
}

void SaveScreenshotButton::OnEnable() {
    if (engine::UiImage* image = BaseImage()) {
        // Undoes the downloaded sprite of an earlier save, as the view may now show another photo.
        image->SetSprite(_downloadImageSprite);
    }
}

void SaveScreenshotButton::HandleButtonClick() {
    // The manager is null until Inject has run; that is answered like a missing photo, with the
    // popup.
    if (_screenshotManager == nullptr || !_screenshotManager->LastCapturedScreenshot()) {
        engine::Logger("SaveScreenshotButton")
            .Error("Could not save screenshot as last captured screenshot is NULL");
        ViewShellPopups::Show(PopupName::ErrorSavingScreenshot);
        return;
    }
    // Reported on the click, before the outcome of the save is known. _appController needs no
    // check of its own, because Inject sets it before _analytics.
    if (_analytics != nullptr) {
        _analytics->PictureDownloaded(_appController->CurrentMode());
    }
    engine::Forget(SaveAsync(), "SaveScreenshotButton");
}

engine::Task<void> SaveScreenshotButton::SaveAsync() {
    // The button may be destroyed while the save runs; the handle tells.
    const engine::Handle<SaveScreenshotButton> self(this);
    _saving = true;
    const bool saved = co_await _screenshotManager->SaveImageToDeviceAsync(
        _screenshotManager->LastCapturedScreenshot(), true);
    // From here on members are reached through `button` only, since `this` may be gone after the
    // wait.
    if (SaveScreenshotButton* button = self.Get()) {
        button->_saving = false;
        engine::UiImage* image = button->BaseImage();
        // A failed save changes no sprite, so the button still offers the download.
        if (saved && image != nullptr) {
            image->SetSprite(button->imageDownloadedSprite);
        }
    }
}

// ---- share ----

void ShareScreenshotButton::Inject(engine::Resolver& resolver) {
    _screenshotManager = &resolver.Resolve<ScreenshotManager>();
    _appController = &resolver.Resolve<AppController>();
    _analytics = resolver.TryResolve<ArAnalyticsManager>();
}

void ShareScreenshotButton::HandleButtonClick() {
    // The same guard as for saving: without a manager or a photo there is a popup and nothing is
    // reported.
    if (_screenshotManager == nullptr || !_screenshotManager->LastCapturedScreenshot()) {
        engine::Logger("ShareScreenshotButton")
            .Error("Could not share screenshot as last captured screenshot is NULL");
        ViewShellPopups::Show(PopupName::ErrorSharingScreenshot);
        return;
    }
    if (_analytics != nullptr) {
        _analytics->PictureShared(_appController->CurrentMode());
    }
    engine::Forget(ShareAsync(), "ShareScreenshotButton");
}

engine::Task<void> ShareScreenshotButton::ShareAsync() {
    // Tells after the wait whether the button still exists, as in SaveAsync.
    const engine::Handle<ShareScreenshotButton> self(this);
    _sharing = true;
    const bool shared = co_await _screenshotManager->ShareImageAsync(
        _screenshotManager->LastCapturedScreenshot(), true);
    if (ShareScreenshotButton* button = self.Get()) {
        button->_sharing = false;
    }
    // Outside the check above on purpose of scope: the popup needs no button, so a completed share
    // is announced even if the button was destroyed meanwhile.
    if (shared) {
        ViewShellPopups::Show(PopupName::ScreenshotSharedPopup);
        engine::Logger("ShareScreenshotButton").Info("Image shared");
    }
}

}  // namespace trelk
