#pragma once
// Where a recording's frame timestamps come from. The recorder asks its clock once per frame it
// commits; the encoder only needs the timestamps to grow (a frame whose timestamp does not grow
// is dropped). Main thread.

#include <cstdint>

namespace platform {

class IClock {
public:
    virtual ~IClock() = default;
    // Nanoseconds since the clock was made (or an origin of its choosing); never decreases.
    [[nodiscard]] virtual int64_t Timestamp() = 0;
};

}  // namespace platform
