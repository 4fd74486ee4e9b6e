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

int64_t Runtime::RunRealtime(const std::function<bool()>& keepRunning) {
    using Clock = std::chrono::steady_clock;
    int64_t frames = 0;
    double previous = _loop.RealTime();
    auto nextFrame = Clock::now();
    while (keepRunning()) {
        double now = _loop.RealTime();
        RunFrame(frames == 0 ? 0.0 : now - previous);
        previous = now;
        ++frames;
        int fps = Time::TargetFrameRate();
        if (fps > 0) {
            nextFrame += std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(1.0 / fps));
            auto current = Clock::now();
            if (nextFrame > current) {
                std::this_thread::sleep_until(nextFrame);
            } else {
                nextFrame = current;  // running late: do not try to catch up in a burst
            }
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
    return done();
}

}  // namespace testing
}  // namespace engine
