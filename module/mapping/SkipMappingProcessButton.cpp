/*
 * Turns a click on the button into a skip signal on the bus that injection supplied. A click
 * before injection logs an error and fires nothing.
 */
#include "module/mapping/SkipMappingProcessButton.h"

#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "engine/di/SignalBus.h"
#include "module/core/TrelkSignals.h"

namespace trelk {

void SkipMappingProcessButton::Inject(engine::Resolver& resolver) {
    _signalBus = &resolver.Resolve<engine::SignalBus>();
}

void SkipMappingProcessButton::HandleButtonClick() {
    if (_signalBus == nullptr) {
        engine::Logger("SkipMappingProcessButton").Error("Cannot skip: the button was never injected");
        return;
    }
    _signalBus->Fire(TrelkSignals::Photosphere::SkipPhotosphereSignal{});
}

}  // namespace trelk
