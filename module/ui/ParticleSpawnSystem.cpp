/*
 * Spawns an effect once in Awake and then drives it from a coroutine that waits, checks `active`
 * and restarts the particle systems. The loop is started only when the template made an object.
 * OnDestroy cancels the token that the loop's waits observe.
 */
#include "module/ui/ParticleSpawnSystem.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/GameObject.h"

namespace trelk {

namespace {
const engine::Logger ParticleSpawnSystemLog("ParticleSpawnSystem");
}

ParticleSpawnSystem::ParticleSpawnSystem(EffectTemplate effectTemplate, float restartTimerSeconds)
    : restartTimer(restartTimerSeconds), _effectTemplate(std::move(effectTemplate)) {
}

void ParticleSpawnSystem::Awake() {
    if (!_effectTemplate) {
        ParticleSpawnSystemLog.Warning("{} has no particle effect template", Name());
        return;
    }
    _spawned = _effectTemplate();
    if (engine::GameObject* effect = _spawned.Get()) {
        effect->GetTransform().SetParent(&GetTransform(), false);
        effect->GetTransform().SetLocalPositionAndRotation(engine::Vector3::Zero(),
                                                           engine::Quaternion::Identity());
        engine::Forget(RestartLoop(), "ParticleSpawnSystem");
    } else {
        ParticleSpawnSystemLog.Warning("The particle effect template of {} made nothing", Name());
    }
}

void ParticleSpawnSystem::OnDestroy() {
    _cancel.Cancel();
}

void ParticleSpawnSystem::Restart() {
    // The handle yields null once the effect object is gone; the restart is then skipped and not
    // counted.
    engine::GameObject* effect = _spawned.Get();
    if (effect == nullptr) {
        return;
    }
    for (const auto& system : effect->GetComponentsInChildren<engine::ParticleSystem>(true)) {
        system->Stop();
        system->Clear();
        system->Play();
    }
    ++_restarts;
}

engine::Task<void> ParticleSpawnSystem::RestartLoop() {
    const engine::CancellationToken token = _cancel.Token();
    // Both fields are read again on each turn, so a new restartTimer applies after the wait under
    // way. Once the loop has ended, setting `active` again does not revive it.
    while (active) {
        if (restartTimer > 0.0f) {
            co_await engine::Delay(restartTimer, token);
        } else {
            // Without this the loop would restart forever inside one frame.
            co_await engine::NextFrame();
            // NextFrame takes no token, so cancellation is checked by hand, through the local
            // token and before any member is read: the component may be gone by now.
            token.ThrowIfCancellationRequested();
        }
        if (!active) {
            break;
        }
        Restart();
    }
}

}  // namespace trelk
