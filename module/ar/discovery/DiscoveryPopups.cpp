/*
 * Turns the answers of the discovery popups and the back button into signals on the bus or events
 * for the flow graph, leaving the reaction to whoever listens.
 */
#include "engine/base/log.h"
#include "module/ar/discovery/BackToDiscoveredTrelkButton.h"
#include "module/ar/discovery/DiscoveryFailurePopup.h"
#include "module/ar/discovery/DownloadingSprayDataPopup.h"
#include "module/core/TrelkSignals.h"
#include "module/ui/ViewShellPopups.h"

namespace trelk {

namespace {

// Sends a default-constructed TSignal, so it suits signals without data. A null bus is logged
// under the popup's name and the answer is dropped.
template <typename TSignal>
void FireFrom(engine::SignalBus* bus, const char* popup) {
    if (bus == nullptr) {
        engine::Logger(popup).Error("Cannot answer: the popup was never injected");
        return;
    }
    bus->Fire(TSignal{});
}

}  // namespace

void DiscoveryFailurePopup::OnPositiveAction() {
    FireFrom<TrelkSignals::Core::StartResolvingSignal>(SignalBus(), "DiscoveryFailurePopup");
}

void DiscoveryFailurePopup::OnNegativeAction() {
    FireFrom<TrelkSignals::Core::ExitArModuleSignal>(SignalBus(), "DiscoveryFailurePopup");
}

void BackToDiscoveredTrelkButton::HandleButtonClick() {
    (void)SendViewGraphEvent(ViewGraphEvent::SprayDiscovered);
}

void DownloadingSprayDataPopup::OnPositiveAction() {
    FireFrom<TrelkSignals::Core::ExitArModuleSignal>(SignalBus(), "DownloadingSprayDataPopup");
}

}  // namespace trelk
