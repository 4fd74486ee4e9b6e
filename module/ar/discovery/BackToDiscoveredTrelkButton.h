#pragma once
// The button that leaves the discovery scene's photo screens for the discovered trelk's screen
// again: it sends "SprayDiscovered" to the flow graph, whose photo states go back to the
// discovered state on it.

#include "module/ui/BaseButtonBehaviour.h"

namespace trelk {

class BackToDiscoveredTrelkButton final : public BaseButtonBehaviour {
protected:
    void HandleButtonClick() override;
};

}  // namespace trelk
