#pragma once
// What the module may learn of the machine it runs on (analytics reports it). Each build supplies
// its own source: the desktop one reads the running Linux system; a phone build answers from its
// platform APIs. What the module may assume of it:
// - Threads: every query is made on the main thread.
// - Timing: each query measures now and returns at once (a few small reads of system files at
//   most); nothing is cached between calls.
// - Errors: any query may throw (std::exception) when the value cannot be had; callers log and go
//   on without it. None changes the machine or the module's state.

#include "engine/base/math.h"

#include <cstdint>
#include <string>

namespace platform {

// Bytes.
struct ProcessMemory {
    // Memory the process has allocated and holds in RAM.
    uint64_t allocated = 0;
    // Address space the process has reserved from the system (allocated or not).
    uint64_t reserved = 0;
    // Memory in use by the heap that holds the module's own objects.
    uint64_t heap = 0;
};

// Pixels.
struct ScreenSize {
    int width = 0;
    int height = 0;
};

class IDeviceInfo {
public:
    virtual ~IDeviceInfo() = default;

    // The running platform, as "Android" on a phone.
    [[nodiscard]] virtual std::string PlatformName() = 0;
    // The device model as its maker names it.
    [[nodiscard]] virtual std::string DeviceModel() = 0;
    // The operating system and its version.
    [[nodiscard]] virtual std::string OperatingSystem() = 0;

    [[nodiscard]] virtual ScreenSize Screen() = 0;
    // The largest texture side the GPU supports, pixels.
    [[nodiscard]] virtual int MaxTextureSize() = 0;
    // 0..1.
    [[nodiscard]] virtual float BatteryLevel() = 0;
    // Screen pixels, origin bottom-left.
    [[nodiscard]] virtual engine::Rect SafeArea() = 0;
    // Measured now.
    [[nodiscard]] virtual ProcessMemory Memory() = 0;
};

}  // namespace platform
