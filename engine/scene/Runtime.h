#pragma once
// The engine's frame machinery in one object: the frame loop, the main-thread queue, the
// coroutine scheduler and the scene world, built and torn down in the right order. Whoever runs
// the engine (a runner, the JNI bridge, a test) owns exactly one. Other subsystems (tweens, the
// renderer, UI input, dependency contexts) attach themselves to `Loop()`.
//
// Teardown destroys the world first (scene objects get OnDisable/OnDestroy), then the scheduler
// (coroutines still waiting unwind with OperationCanceledException), then the queue and the loop.

#include "engine/async/MainThreadQueue.h"
#include "engine/async/Scheduler.h"
#include "engine/base/FrameLoop.h"
#include "engine/base/FramePacer.h"
#include "engine/scene/World.h"

#include <functional>

namespace engine {

class Runtime {
public:
    // `realClock` gives real seconds; empty reads the steady clock.
    explicit Runtime(FrameLoop::Clock realClock = {});
    virtual ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    [[nodiscard]] FrameLoop& Loop() { return _loop; }
    [[nodiscard]] MainThreadQueue& Queue() { return _queue; }
    [[nodiscard]] Scheduler& Tasks() { return _scheduler; }
    [[nodiscard]] World& GetWorld() { return _world; }
    [[nodiscard]] SceneManager& Scenes() { return _world.GetSceneManager(); }
    // The application's lifecycle moments, which the runtime's owner raises.
    [[nodiscard]] ApplicationLifecycle& Lifecycle() { return _loop.Lifecycle(); }

    // One frame advancing game time by `deltaSeconds`.
    void RunFrame(double deltaSeconds);

    // Runs frames in real time for as long as `keepRunning` holds (asked before each frame),
    // paced by a FramePacer to Time::TargetFrameRate() as it is at each frame (unpaced when it is
    // not positive): each frame advances game time by the real time since the previous one's
    // start (the first by one interval), clamped after a stall, and a loop that falls behind
    // does not catch up in a burst. `clock` reads the time and waits; empty: the steady clock and
    // a sleep. Returns the number of frames run.
    int64_t RunRealtime(const std::function<bool()>& keepRunning, PacingClock clock = {});

private:
    FrameLoop _loop;
    MainThreadQueue _queue;
    Scheduler _scheduler;
    World _world;
};

namespace testing {

namespace detail {
// Holds the simulated real clock; a base so that it exists before the frame loop first reads it.
struct SimulatedRealClock {
    double seconds = 0.0;
};
}  // namespace detail

// A runtime stepped with a fixed delta, for tests and the simulator. Its real clock is simulated
// too (it advances by the same delta per frame) unless `wallClock` is set, so that real-time
// delays are as deterministic as game-time ones.
class Runtime : private detail::SimulatedRealClock, public engine::Runtime {
public:
    static constexpr double DefaultDelta = 1.0 / 60.0;

    explicit Runtime(double deltaSeconds = DefaultDelta, bool wallClock = false);

    [[nodiscard]] double Delta() const { return _delta; }

    // One frame.
    void Step();
    void RunFrames(int frames);
    // Steps until `done` holds, checking before each frame, at most `maxFrames` frames; returns
    // whether it held.
    bool RunUntil(const std::function<bool()>& done, int maxFrames = 600);

private:
    double _delta;
};

}  // namespace testing
}  // namespace engine
