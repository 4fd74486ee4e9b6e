#pragma once
// Where a recording's frame timestamps come from. What a recorder may assume of it:
// - Main thread only; the recorder asks its clock once per frame it commits.
// - Timing: Timestamp returns at once and never decreases. What it counts is the clock's own
//   (RealtimeClock: the frame loop's real clock, simulated in fixed-delta runs). The encoder
//   only needs the timestamps to grow (a frame whose timestamp does not grow is dropped).
// - It never throws.

#include <cstdint>

namespace platform {

class IClock {
public:
    virtual ~IClock() = default;
    // Nanoseconds since the clock was made (or an origin of its choosing); never decreases.
    [[nodiscard]] virtual int64_t Timestamp() = 0;
};

}  // namespace platform
