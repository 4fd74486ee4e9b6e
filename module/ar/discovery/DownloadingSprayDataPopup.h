#pragma once
// The component of the popup "ErrorDownloadingSprayDataPopup": the trelk could not be downloaded,
// so there is nothing to discover. The positive answer leaves the AR module
// (ExitArModuleSignal); the negative one only closes the popup.

#include "module/ui/GenericPopup.h"

namespace trelk {

class DownloadingSprayDataPopup final : public GenericPopup {
protected:
    void OnPositiveAction() override;
};

}  // namespace trelk
