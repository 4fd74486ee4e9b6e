/*
 * Runs frames singly, paced against a clock, or in fixed steps for tests. Each of these ways goes
 * through engine::Runtime::RunFrame, which hands the delta to the frame loop.
 */
#include "engine/scene/Runtime.h"

#include "engine/base/Time.h"

#include <chrono>
#include <memory>
#include <thread>

namespace engine {

Runtime::Runtime(FrameLoop::Clock realClock)
    : _loop(std::move(realClock)), _scheduler(_loop, _queue), _world(_loop) {
}

Runtime::~Runtime() = default;

void Runtime::RunFrame(double deltaSeconds) {
    _loop.RunFrame(deltaSeconds);
}

int64_t Runtime::RunRealtime(const std::function<bool()>& keepRunning, PacingClock clock) {
    if (!clock.Now) {
        clock.Now = [] { return FramePacer::Clock::now(); };
    }
    if (!clock.WaitUntil) {
        clock.WaitUntil = [](FramePacer::Clock::time_point due) {
            std::this_thread::sleep_until(due);
        };
    }
    // The pacer starts at the clock's own time, so a supplied Now and WaitUntil must share one
    // timeline.
    FramePacer pacer(clock.Now());
    int64_t frames = 0;
    while (keepRunning()) {
        RunFrame(pacer.BeginFrame(clock.Now(), Time::TargetFrameRate()));
        ++frames;
        // Now is read again because the frame itself took time; a frame that overran its due time
        // skips the wait.
        if (pacer.NextFrameDue() > clock.Now()) {
            clock.WaitUntil(pacer.NextFrameDue());
        }
    }
    return frames;
}

namespace testing {

Runtime::Runtime(double deltaSeconds, bool wallClock)
    : engine::Runtime(wallClock ? FrameLoop::Clock{}
                                : FrameLoop::Clock{[this] { return seconds; }}),
      _delta(deltaSeconds) {
}

void Runtime::Step() {
    // The simulated clock moves first, so code inside the frame already reads the new time.
    seconds += _delta;
    RunFrame(_delta);
}

void Runtime::RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
        Step();
    }
}

bool Runtime::RunUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) {
            return true;
        }
        Step();
    }
    // Catches a condition met by the last step, or already true when maxFrames is 0.
    return done();
}

}  // namespace testing
}  // namespace engine
