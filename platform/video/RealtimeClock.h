#pragma once
// Timestamps in real time since the clock was made, read from the frame loop's real clock at the
// start of the current frame (`Time::RealtimeSinceStartup`). On a phone that is the wall clock; a
// test runtime simulates it, so recordings made in tests have exact, repeatable timestamps. All
// frames recorded within one engine frame share its timestamp. Main thread.

#include "engine/base/Time.h"
#include "platform/video/IClock.h"

#include <cmath>
#include <cstdint>

namespace platform {

class RealtimeClock final : public IClock {
public:
    RealtimeClock() : _start(engine::Time::RealtimeSinceStartup()) {}

    [[nodiscard]] int64_t Timestamp() override {
        const double seconds = engine::Time::RealtimeSinceStartup() - _start;
        return seconds <= 0.0 ? 0 : std::llround(seconds * 1e9);
    }

private:
    double _start;
};

}  // namespace platform
