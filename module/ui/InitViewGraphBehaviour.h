#pragma once
// A scene component that loads one flow graph for its scene: when it is created (Awake: for a
// template instance or an object built inactive, once its fields are set) it starts the graph
// load from the running asset catalogue with its own transform as the parent, whether or not its
// scene wires it; when destroyed it cleans the graph up (releases it and destroys its
// controller).

#include "engine/scene/Component.h"
#include "module/ui/ViewGraphInitializer.h"

namespace trelk {

class InitViewGraphBehaviour final : public engine::Component {
public:
    [[nodiscard]] ViewGraphInitializer& Initializer() { return _initializer; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    ViewGraphInitializer _initializer;
};

}  // namespace trelk
