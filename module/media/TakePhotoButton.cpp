/*
 * Turns a click into a RequestScreenshotCaptureSignal on the injected bus; a click that comes
 * before Inject has supplied the bus logs an error and fires nothing.
 */
#include "module/media/TakePhotoButton.h"

#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "module/core/TrelkSignals.h"

namespace trelk {

void TakePhotoButton::Inject(engine::Resolver& resolver) {
    _signalBus = &resolver.Resolve<engine::SignalBus>();
}

void TakePhotoButton::HandleButtonClick() {
    if (_signalBus == nullptr) {
        engine::Logger("TakePhotoButton")
            .Error("Cannot take a photo: the button was never injected");
        return;
    }
    _signalBus->Fire(TrelkSignals::Screenshot::RequestScreenshotCaptureSignal{});
}

}  // namespace trelk
