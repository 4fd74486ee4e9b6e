#pragma once
// A manual "continue" for a start-up scene that waits for a tap: tells the host the module can
// take commands.

#include "engine/di/IInjectable.h"
#include "module/core/INativeAPIManager.h"
#include "module/ui/BaseButtonBehaviour.h"

namespace trelk {

class BootstrapContinueButton final : public BaseButtonBehaviour, public engine::IInjectable {
public:
    // Takes the host bridge.
    void Inject(engine::Resolver& resolver) override;

protected:
    void HandleButtonClick() override;

private:
    INativeAPIManager* _nativeApiManager = nullptr;
};

}  // namespace trelk
