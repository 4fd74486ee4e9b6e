/*
 * Chooses at click time between asking first and leaving at once, from the current number of
 * active content objects.
 */
#include "module/ui/BackToMainMenuButton.h"

#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "module/core/TrelkSignals.h"
#include "module/ui/ViewShellPopups.h"

namespace trelk {

void BackToMainMenuButton::Inject(engine::Resolver& resolver) {
    _signalBus = &resolver.Resolve<engine::SignalBus>();
    _content = resolver.TryResolve<IActiveContentQuery>();
}

void BackToMainMenuButton::HandleButtonClick() {
    // One active object is enough to ask; a count of 0 or no bound query goes straight to the exit
    // signal.
    if (_content != nullptr && _content->ActiveContentObjectCount() > 0) {
        ViewShellPopups::Show(PopupName::ExitCreationPopup);
        return;
    }
    if (_signalBus == nullptr) {
        engine::Logger("BackToMainMenuButton").Error("Cannot exit: the button was never injected");
        return;
    }
    _signalBus->Fire(TrelkSignals::Core::ExitArModuleSignal{});
}

}  // namespace trelk
