#pragma once
// Asks whether to leave the creation scene and lose its content: the positive answer fires
// ExitArModuleSignal, the negative one only closes the popup.

#include "module/ui/GenericPopup.h"

namespace trelk {

class ExitCreationPopup final : public GenericPopup {
protected:
    void OnPositiveAction() override;
};

}  // namespace trelk
