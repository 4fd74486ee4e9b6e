#pragma once
// A scene component that loads one flow graph for its scene: when its scene wires it (Inject),
// it starts the graph load with its own transform as the parent; when destroyed it cleans the
// graph up (releases it and destroys its controller).

#include "engine/di/IInjectable.h"
#include "engine/scene/Component.h"
#include "module/ui/ViewGraphInitializer.h"

namespace trelk {

class InitViewGraphBehaviour final : public engine::Component, public engine::IInjectable {
public:
    [[nodiscard]] ViewGraphInitializer& Initializer() { return _initializer; }

    // Takes the asset catalogue when one is bound, then starts the load.
    void Inject(engine::Resolver& resolver) override;

protected:
    void OnDestroy() override;

private:
    ViewGraphInitializer _initializer;
};

}  // namespace trelk
