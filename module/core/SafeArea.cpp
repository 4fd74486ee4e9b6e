/*
 * Computes the usable screen rectangle from the host's inset JSON. ComputeSafeArea chains
 * ParseSafeInsets and SafeAreaFromInsets; both report bad input by throwing SafeAreaError, which
 * it turns into a log line and the caller's fallback. EngineSafeArea stands apart and uses no
 * insets.
 */
#include "module/core/SafeArea.h"

#include "engine/base/JsonReader.h"
#include "engine/base/Screen.h"

#include <cmath>
#include <limits>
#include <string>

namespace trelk {

SafeInsets ParseSafeInsets(std::string_view json) {
    try {
        const auto parsed = engine::JsonReader::Parse(json);
        const engine::JsonReader root(parsed);
        root.RequireObject();
        const auto inset = [&](const char* key) {
            // Negative values are refused here, so the arithmetic later can rely on insets of zero
            // or more.
            return root.Get(key).Int(0, std::numeric_limits<int>::max());
        };
        SafeInsets insets;
        insets.left = inset("left");
        insets.right = inset("right");
        insets.top = inset("top");
        insets.bottom = inset("bottom");
        return insets;
    } catch (const engine::JsonReadError& error) {
        throw SafeAreaError(std::string("safe insets: ") + error.what());
    }
}

// Example: screen 1080 x 2400 on a display of 1440 x 3200 scales both axes by 0.75. With top 100,
// bottom 50 and no side insets, 2400 - 112.5 leaves 2287.5, which rounds to 2288, and y is 37.5,
// rounded to 38. The result is (0, 38, 1080, 2288).
engine::Rect SafeAreaFromInsets(const SafeInsets& insets, const DisplaySizes& sizes) {
    // Also keeps the divisions below from dividing by zero.
    if (sizes.screenWidth <= 0 || sizes.screenHeight <= 0 || sizes.displayWidth <= 0 ||
        sizes.displayHeight <= 0) {
        throw SafeAreaError("screen and display sizes must be positive");
    }
    const float screenWidth = static_cast<float>(sizes.screenWidth);
    const float screenHeight = static_cast<float>(sizes.screenHeight);
    const float sx = screenWidth / static_cast<float>(sizes.displayWidth);
    const float sy = screenHeight / static_cast<float>(sizes.displayHeight);
    // Sums in floats: two large insets must not overflow an int.
    const float horizontal = static_cast<float>(insets.left) + static_cast<float>(insets.right);
    const float vertical = static_cast<float>(insets.bottom) + static_cast<float>(insets.top);
    const float widthLeft = screenWidth - sx * horizontal;
    const float heightLeft = screenHeight - sy * vertical;
    // Checked before anything is rounded to an int: insets larger than the screen would not fit
    // one. What is left then is less than the screen, and so is each scaled inset.
    if (!(std::nearbyint(widthLeft) > 0.0f) || !(std::nearbyint(heightLeft) > 0.0f)) {
        // The test uses the rounded size, so a strip of 0.4 pixels counts as nothing left.
        throw SafeAreaError("safe insets cover the whole screen");
    }
    // With the origin at the bottom left, only the left and bottom insets move the corner; right
    // and top just shrink the size. Position and size are rounded separately, so their sum can be
    // a pixel off the exact edge.
    const int x = engine::Mathf::RoundToInt(sx * static_cast<float>(insets.left));
    const int width = engine::Mathf::RoundToInt(widthLeft);
    const int y = engine::Mathf::RoundToInt(sy * static_cast<float>(insets.bottom));
    const int height = engine::Mathf::RoundToInt(heightLeft);
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
            static_cast<float>(height)};
}

// Catches std::exception, not just SafeAreaError, so other standard errors from parsing also end
// in the fallback.
engine::Rect ComputeSafeArea(std::string_view insetsJson, const DisplaySizes& sizes,
                             const engine::Rect& fallback, const engine::Logger& logger) {
    try {
        return SafeAreaFromInsets(ParseSafeInsets(insetsJson), sizes);
    } catch (const std::exception& error) {
        logger.Error("GetSafeArea: {}; using the engine's safe area", error.what());
        return fallback;
    }
}

engine::Rect EngineSafeArea() {
    return engine::Screen::SafeArea();
}

}  // namespace trelk
