#pragma once
// The screen's safe area from the host's system insets. The host reports insets in physical
// display pixels; the module renders at the screen resolution, so insets are scaled by
// screen ÷ display per axis and rounded to whole pixels, halves to the even neighbour.

#include "engine/base/log.h"
#include "engine/base/math.h"

#include <stdexcept>
#include <string_view>

namespace trelk {

class SafeAreaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Physical display pixels.
struct SafeInsets {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

struct DisplaySizes {
    // Rendering resolution, pixels.
    int screenWidth = 0;
    int screenHeight = 0;
    // Physical display resolution, pixels.
    int displayWidth = 0;
    int displayHeight = 0;
};

// Parses the host's JSON object with the integer members "left", "right", "top", "bottom".
// Other members are ignored. Throws SafeAreaError for bad JSON, a missing member, or a member
// that is not a non-negative integer.
[[nodiscard]] SafeInsets ParseSafeInsets(std::string_view json);

// (x, y, width, height) in screen pixels, origin bottom-left. Throws SafeAreaError when a size is
// not positive or the insets leave no area.
[[nodiscard]] engine::Rect SafeAreaFromInsets(const SafeInsets& insets, const DisplaySizes& sizes);

// The whole computation: on any error logs it through `logger` and returns `fallback`.
[[nodiscard]] engine::Rect ComputeSafeArea(std::string_view insetsJson, const DisplaySizes& sizes,
                                           const engine::Rect& fallback,
                                           const engine::Logger& logger);

// The engine's own safe area (engine::Screen's): what the entry point set, else the whole screen.
[[nodiscard]] engine::Rect EngineSafeArea();

}  // namespace trelk
