/*
 * Puts the newest screenshot into an image whenever a capture completes. Inject takes the
 * screenshot manager and subscribes; OnDestroy ends the subscription.
 */
#include "module/media/PhotoCapturedView.h"

#include "engine/di/Resolver.h"
#include "module/core/TrelkSignals.h"
#include "module/media/ScreenshotManager.h"

namespace trelk {

namespace {

using CaptureComplete = TrelkSignals::Screenshot::ScreenshotCaptureCompleteSignal;

}  // namespace

void PhotoCapturedView::OnDestroy() {
    if (_signalBus != nullptr) {
        _signalBus->Unsubscribe<CaptureComplete>(this,
                                                 &PhotoCapturedView::OnScreenshotCaptureComplete);
        // Null also means "not subscribed", which is what Inject tests.
        _signalBus = nullptr;
    }
}

void PhotoCapturedView::Inject(engine::Resolver& resolver) {
    _screenshotManager = &resolver.Resolve<ScreenshotManager>();
    // A repeated injection must not subscribe again; it only refreshes the manager.
    if (_signalBus == nullptr) {
        _signalBus = &resolver.Resolve<engine::SignalBus>();
        _onCaptureComplete = _signalBus->Subscribe<CaptureComplete>(
            this, &PhotoCapturedView::OnScreenshotCaptureComplete);
    }
}

void PhotoCapturedView::OnScreenshotCaptureComplete() {
    // The image may be unset or destroyed; the photo is then not shown.
    if (engine::UiImage* image = screenshotImage.Get()) {
        image->SetSprite(_screenshotManager->LastCapturedScreenshotSprite());
    }
}

}  // namespace trelk
