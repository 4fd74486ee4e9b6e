/*
 * Turns each of the popup's two answers into one signal on the bus, or into an error line when
 * there is no bus.
 */
#include "module/ar/publishing/HostingFailurePopup.h"

#include "engine/base/log.h"
#include "module/core/TrelkSignals.h"

namespace trelk {

namespace {

const engine::Logger HostingFailurePopupLog("HostingFailurePopup");

}  // namespace

void HostingFailurePopup::OnPositiveAction() {
    // The test keeps a null bus from being dereferenced; the answer then has no effect beyond the
    // log.
    if (engine::SignalBus* bus = SignalBus()) {
        bus->Fire(TrelkSignals::Photosphere::RestartPhotosphereSignal{});
        return;
    }
    HostingFailurePopupLog.Error("Cannot retry: the popup was never injected");
}

void HostingFailurePopup::OnNegativeAction() {
    if (engine::SignalBus* bus = SignalBus()) {
        bus->Fire(TrelkSignals::CloudAnchors::SkipCloudAnchorHostingSignal{});
        return;
    }
    HostingFailurePopupLog.Error("Cannot skip: the popup was never injected");
}

}  // namespace trelk
