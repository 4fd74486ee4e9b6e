/*
 * Turns the popup's positive answer into the exit signal.
 */
#include "module/ui/ExitCreationPopup.h"

#include "engine/base/log.h"
#include "module/core/TrelkSignals.h"

namespace trelk {

void ExitCreationPopup::OnPositiveAction() {
    // Runs before the close listener, so the signal fires before hiding starts.
    if (engine::SignalBus* bus = SignalBus()) {
        bus->Fire(TrelkSignals::Core::ExitArModuleSignal{});
        return;
    }
    engine::Logger("ExitCreationPopup").Error("Cannot exit: the popup was never injected");
}

}  // namespace trelk
