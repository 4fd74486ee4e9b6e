/*
 * Turns a tap into a ready report to the host.
 */
#include "module/ui/BootstrapContinueButton.h"

#include "engine/base/log.h"
#include "engine/di/Resolver.h"

namespace trelk {

void BootstrapContinueButton::Inject(engine::Resolver& resolver) {
    _nativeApiManager = &resolver.Resolve<INativeAPIManager>();
}

void BootstrapContinueButton::HandleButtonClick() {
    // A click before injection is logged and dropped; a later one works once Inject has run.
    if (_nativeApiManager == nullptr) {
        engine::Logger("BootstrapContinueButton").Error("Cannot continue: never injected");
        return;
    }
    _nativeApiManager->OnArModuleReady();
}

}  // namespace trelk
