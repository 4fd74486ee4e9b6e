/*
 * Turns real frame start times into a clamped delta and the next due time, refusing a non-positive
 * rate before any state changes.
 */
#include "jni/FramePacer.h"

#include <algorithm>
#include <stdexcept>

namespace trelk {

double FramePacer::BeginFrame(Clock::time_point now, int framesPerSecond) {
    if (framesPerSecond <= 0) {
        throw std::invalid_argument("FramePacer: the frame rate must be positive");
    }
    const double intervalSeconds = 1.0 / framesPerSecond;
    const auto interval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(intervalSeconds));
    double delta = intervalSeconds;
    if (_started) {
        delta = std::chrono::duration<double>(now - _previousStart).count();
        delta = std::clamp(delta, 0.0, MaxDeltaSeconds);
    }
    _started = true;
    _previousStart = now;
    // Stepping from the old due time, not from now, keeps small wake-up delays from adding up.
    _due += interval;
    if (_due <= now) {
        _due = now + interval;
    }
    return delta;
}

}  // namespace trelk
