#pragma once
// Advances every enabled animator once a frame, in the frame loop's LateUpdate phase before the
// components' LateUpdate: after Update, coroutines and tweens have set this frame's parameters,
// and before anything that follows the animated pose. Animators advance in the order they were
// enabled, by the frame's game delta. One per frame loop; the loop must outlive it.
// `Current()` is the manager created last and still alive.

#include "engine/base/CurrentInstance.h"
#include "engine/base/FrameLoop.h"

namespace engine {

class AnimatorManager {
public:
    // Within the LateUpdate phase; the world's LateUpdate walk is at 0.
    static constexpr int PhaseOrder = -100;

    explicit AnimatorManager(FrameLoop& loop);
    ~AnimatorManager();
    AnimatorManager(const AnimatorManager&) = delete;
    AnimatorManager& operator=(const AnimatorManager&) = delete;

    [[nodiscard]] static AnimatorManager* Current();

    // Advances every enabled animator by `deltaSeconds` (the LateUpdate phase calls it).
    void Update(float deltaSeconds);

private:
    FrameLoop& _loop;
    FrameLoop::HandlerId _handler;
    CurrentInstance<AnimatorManager> _current;
};

}  // namespace engine
