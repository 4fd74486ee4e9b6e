#pragma once
// The popup "DiscoveryFailurePopup": a resolve failed (its message says why). The positive answer
// starts resolving again (StartResolvingSignal); the negative one leaves the AR module
// (ExitArModuleSignal).

#include "module/ui/GenericPopup.h"

namespace trelk {

class DiscoveryFailurePopup final : public GenericPopup {
protected:
    void OnPositiveAction() override;
    void OnNegativeAction() override;
};

}  // namespace trelk
