#pragma once
// Keeps a particle effect looping: when created (awoken) it makes the effect object from its
// template under its own transform (local position zero, identity rotation), then, while
// `active` is set, stops and restarts every particle system of the effect (children included)
// each `restartTimer` seconds, the first time one interval after the spawn. A timer of zero or
// less restarts once per frame. Destroying the component ends the loop.

#include "engine/async/Cancellation.h"
#include "engine/async/Task.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

#include <functional>

namespace trelk {

class ParticleSpawnSystem final : public engine::Component {
public:
    // Makes the effect object; the component then places it under its own transform.
    using EffectTemplate = std::function<engine::Handle<engine::GameObject>()>;

    explicit ParticleSpawnSystem(EffectTemplate effectTemplate, float restartTimer = 1.0f);

    // Seconds between restarts.
    float restartTimer = 1.0f;
    // Cleared to stop restarting (the loop ends at its next turn).
    bool active = true;

    [[nodiscard]] engine::Handle<engine::GameObject> SpawnedObject() const { return _spawned; }
    // Restarts so far.
    [[nodiscard]] int Restarts() const { return _restarts; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void Restart();
    engine::Task<void> RestartLoop();

    EffectTemplate _effectTemplate;
    engine::Handle<engine::GameObject> _spawned;
    engine::CancellationTokenSource _cancel;
    int _restarts = 0;
};

}  // namespace trelk
