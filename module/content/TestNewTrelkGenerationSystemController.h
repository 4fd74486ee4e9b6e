#pragma once
// Test-scene component: starts an empty trelk through the generator and adds texts to it at the
// identity hit. Keeps a weak handle to the content system it made; the scene owns it.

#include "engine/di/IInjectable.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

#include <string>

namespace trelk {

class ITrelkContentSystemGenerator;
class TrelkContentSystem;

class TestNewTrelkGenerationSystemController final : public engine::Component,
                                                     public engine::IInjectable {
public:
    void Inject(engine::Resolver& resolver) override;
    void Construct(ITrelkContentSystemGenerator& generator) { _generator = &generator; }

    // Destroys the previous content system, then makes a new one (detached).
    void GenerateNewTrelk();
    // Nothing without an active content system.
    void AddText(const std::string& textInput);

    [[nodiscard]] TrelkContentSystem* ActiveTrelkContentSystem() const {
        return _activeTrelkContentSystem.Get();
    }

private:
    ITrelkContentSystemGenerator* _generator = nullptr;
    engine::Handle<TrelkContentSystem> _activeTrelkContentSystem;
};

}  // namespace trelk
