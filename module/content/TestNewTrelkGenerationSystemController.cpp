/*
 * Test driver that replaces its current content system with a newly generated one and adds texts
 * to it. Generation runs detached, and its result reaches AddText through the stored handle, so
 * texts sent before it finishes are dropped. Construct or Inject must supply the generator first.
 */
#include "module/content/TestNewTrelkGenerationSystemController.h"

#include "engine/async/Forget.h"
#include "engine/di/Resolver.h"
#include "engine/scene/GameObject.h"
#include "module/content/ITrelkContentSystemGenerator.h"
#include "module/content/TrelkContentSystem.h"

namespace trelk {
namespace {

// `slot` points into the component behind `owner`, so it may be written only while that handle is
// still valid after the wait.
engine::Task<void> GenerateAsync(ITrelkContentSystemGenerator& generator,
                                 engine::Handle<TestNewTrelkGenerationSystemController> owner,
                                 engine::Handle<TrelkContentSystem>* slot) {
    engine::Task<engine::Handle<TrelkContentSystem>> making = generator.GenerateNewSystem();
    engine::Handle<TrelkContentSystem> system = co_await std::move(making);
    if (owner) {
        *slot = system;
    }
}

}  // namespace

void TestNewTrelkGenerationSystemController::Inject(engine::Resolver& resolver) {
    Construct(resolver.Resolve<ITrelkContentSystemGenerator>());
}

void TestNewTrelkGenerationSystemController::GenerateNewTrelk() {
    if (TrelkContentSystem* previous = _activeTrelkContentSystem.Get()) {
        engine::Object::Destroy(&previous->GetGameObject());
        // Emptied at once, so AddText returns early until the new system is stored.
        _activeTrelkContentSystem = {};
    }
    if (_generator == nullptr) {
        return;
    }
    engine::Forget(
        GenerateAsync(*_generator, engine::Handle<TestNewTrelkGenerationSystemController>(this),
                      &_activeTrelkContentSystem),
        "TestNewTrelkGenerationSystemController");
}

void TestNewTrelkGenerationSystemController::AddText(const std::string& textInput) {
    TrelkContentSystem* system = _activeTrelkContentSystem.Get();
    if (system == nullptr || _generator == nullptr) {
        return;
    }
    (void)_generator->AddText(*system, textInput, HitData::Identity());
}

}  // namespace trelk
