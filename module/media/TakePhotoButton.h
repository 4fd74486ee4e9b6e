#pragma once
// A plain capture button: a click asks for a photo at once (no fading, no analytics).

#include "engine/di/IInjectable.h"
#include "engine/di/SignalBus.h"
#include "module/ui/BaseButtonBehaviour.h"

namespace trelk {

class TakePhotoButton final : public BaseButtonBehaviour, public engine::IInjectable {
public:
    void Inject(engine::Resolver& resolver) override;

protected:
    void HandleButtonClick() override;

private:
    engine::SignalBus* _signalBus = nullptr;
};

}  // namespace trelk
