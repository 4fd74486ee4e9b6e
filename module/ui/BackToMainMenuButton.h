#pragma once
// The back button of the AR scenes. With content the user would lose (the creation scene's
// active content system holds an object) it asks first, showing "ExitCreationPopup"; otherwise
// it fires ExitArModuleSignal at once. Outside the creation scene nothing answers the content
// query, so it always exits at once.

#include "engine/di/IInjectable.h"
#include "engine/di/SignalBus.h"
#include "module/ui/BaseButtonBehaviour.h"
#include "module/ui/IActiveContentQuery.h"

namespace trelk {

class BackToMainMenuButton final : public BaseButtonBehaviour, public engine::IInjectable {
public:
    // Takes the event bus and, when one is bound, the content query.
    void Inject(engine::Resolver& resolver) override;

protected:
    void HandleButtonClick() override;

private:
    engine::SignalBus* _signalBus = nullptr;
    const IActiveContentQuery* _content = nullptr;
};

}  // namespace trelk
