/*
 * Runs one cancellable wait, begun in Start and ended early by OnDestroy, then activates the
 * listed objects.
 */
#include "module/ui/DelayedEnable.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/scene/GameObject.h"

namespace trelk {

void DelayedEnable::Start() {
    engine::Forget(EnableAfterDelay(), "DelayedEnable");
}

void DelayedEnable::OnDestroy() {
    _cancel.Cancel();
}

engine::Task<void> DelayedEnable::EnableAfterDelay() {
    const engine::CancellationToken token = _cancel.Token();
    // The delay is read once here, so later changes have no effect, but objects added during the
    // wait are still activated.
    co_await engine::Delay(enableDelay, token);
    // Not cancelled, so this component is still alive.
    for (const auto& object : _objectsToEnable) {
        if (engine::GameObject* target = object.Get()) {
            target->SetActive(true);
        }
    }
}

}  // namespace trelk
