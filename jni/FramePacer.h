#pragma once
// Paces a frame loop in real time: when the next frame is due, and the delta it runs with (the
// real time since the previous frame's start, as on a phone). A loop that falls a whole frame
// behind starts again from now rather than running the missed frames in a burst, and a long stall
// (a debugger, a suspended app) gives one frame with a clamped delta.

#include <chrono>

namespace trelk {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;
    // Seconds; the largest delta one frame runs with.
    static constexpr double MaxDeltaSeconds = 1.0 / 3.0;

    // The first frame is due at `start`.
    explicit FramePacer(Clock::time_point start) : _due(start) {}

    [[nodiscard]] Clock::time_point NextFrameDue() const { return _due; }

    // A frame starts at `now`, at `framesPerSecond` (> 0): returns its delta in seconds (the first
    // frame's is one frame interval) and schedules the next frame.
    double BeginFrame(Clock::time_point now, int framesPerSecond);

private:
    Clock::time_point _due;
    Clock::time_point _previousStart{};
    bool _started = false;
};

}  // namespace trelk
