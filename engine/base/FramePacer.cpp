/*
 * Turns frame start times into a clamped delta and the next due time, both derived from state kept
 * between calls.
 */
#include "engine/base/FramePacer.h"

#include <algorithm>

namespace engine {

double FramePacer::BeginFrame(Clock::time_point now, int framesPerSecond) {
    const bool paced = framesPerSecond > 0;
    const double intervalSeconds = paced ? 1.0 / framesPerSecond : 0.0;
    double delta = intervalSeconds;
    if (_started) {
        delta = std::chrono::duration<double>(now - _previousStart).count();
        delta = std::clamp(delta, 0.0, MaxDeltaSeconds);
    }
    _started = true;
    _previousStart = now;
    if (!paced) {
        _due = now;
        return delta;
    }
    const auto interval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(intervalSeconds));
    _due += interval;
    // At 50 frames per second and due at 100 ms, a start at 105 gives 120 next, a start at 125
    // gives 145.
    if (_due <= now) {
        _due = now + interval;
    }
    return delta;
}

}  // namespace engine
