#pragma once
// Paces a frame loop in real time: when the next frame is due, and the delta it runs with (the
// real time since the previous frame's start, as on a phone). Both real-time loops use it: the
// engine's Runtime::RunRealtime and the JNI bridge's module thread.
//
// What it promises, for any clock readings it is given:
// - Frames that start when due keep the cadence of the rate without drift (the due times are
//   start + n intervals, not "now + interval" each time).
// - A frame that starts late runs with the real delta and the next keeps its slot; a loop that
//   falls a whole frame behind starts again from now rather than running the missed frames in a
//   burst.
// - A long stall (a debugger, a suspended app) gives one frame with a delta clamped to
//   MaxDeltaSeconds.
// - A rate that is not positive means unpaced: the next frame is due at once.
// It reads no clock itself and never sleeps, so it is tested with a clock of the test's own.

#include <chrono>
#include <functional>

namespace engine {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;
    // Seconds; the largest delta one frame runs with.
    static constexpr double MaxDeltaSeconds = 1.0 / 3.0;

    // The first frame is due at `start`.
    explicit FramePacer(Clock::time_point start) : _due(start) {}

    [[nodiscard]] Clock::time_point NextFrameDue() const { return _due; }

    // A frame starts at `now`, at `framesPerSecond`: returns its delta in seconds (the first
    // frame's is one frame interval, or 0 when unpaced) and schedules the next frame.
    double BeginFrame(Clock::time_point now, int framesPerSecond);

private:
    Clock::time_point _due;
    Clock::time_point _previousStart{};
    bool _started = false;
};

// Where a real-time loop reads the time and how it waits for a frame's due time. Empty members
// are the steady clock and the thread's sleep; tests stand in a clock they move themselves.
struct PacingClock {
    std::function<FramePacer::Clock::time_point()> Now;
    std::function<void(FramePacer::Clock::time_point)> WaitUntil;
};

}  // namespace engine
