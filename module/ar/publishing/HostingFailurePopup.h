#pragma once
// Offered when hosting the cloud anchor failed: the positive answer (retry) fires
// RestartPhotosphereSignal, so the sweep and the hosting run again; the negative one (skip) fires
// SkipCloudAnchorHostingSignal, and the trelk is published without a cloud anchor.

#include "module/ui/GenericPopup.h"

namespace trelk {

class HostingFailurePopup final : public GenericPopup {
protected:
    void OnPositiveAction() override;
    void OnNegativeAction() override;
};

}  // namespace trelk
