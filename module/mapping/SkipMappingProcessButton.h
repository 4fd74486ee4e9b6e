#pragma once
// Skips the photosphere sweep: fires SkipPhotosphereSignal, on which publishing hosts the anchor
// as after a finished sweep. Its collaborator, the event bus, comes from the scene's context.

#include "engine/di/IInjectable.h"
#include "module/ui/BaseButtonBehaviour.h"

namespace engine {
class SignalBus;
}

namespace trelk {

class SkipMappingProcessButton final : public BaseButtonBehaviour, public engine::IInjectable {
public:
    void Inject(engine::Resolver& resolver) override;

protected:
    void HandleButtonClick() override;

private:
    engine::SignalBus* _signalBus = nullptr;
};

}  // namespace trelk
