// Fuzzes the reader of the host's safe-area insets and the area made from them. Bad insets must
// fail with SafeAreaError and nothing else; insets that read are the document's non-negative
// integers; the area for any of them on the usual screens either fails with SafeAreaError or is a
// non-empty rectangle of whole pixels inside the screen. ComputeSafeArea never throws.
#include "engine/base/log.h"
#include "fuzz/FuzzSupport.h"
#include "module/core/SafeArea.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using trelk::DisplaySizes;
using trelk::SafeInsets;

// Screens at full and reduced rendering resolution, a tablet, a screen that renders above its
// display, the smallest screen, and sizes that are not valid at all.
constexpr std::array<DisplaySizes, 6> Screens{{
    {1080, 2340, 1080, 2340},
    {540, 1170, 1080, 2340},
    {2048, 1536, 2048, 1536},
    {2160, 4680, 1080, 2340},
    {1, 1, 1, 1},
    {0, 2340, 1080, 2340},
}};

bool IsWhole(float value) {
    return std::isfinite(value) && std::nearbyint(value) == value;
}

std::optional<engine::Rect> CheckArea(const SafeInsets& insets, const DisplaySizes& sizes) {
    engine::Rect area;
    try {
        area = trelk::SafeAreaFromInsets(insets, sizes);
    } catch (const trelk::SafeAreaError&) {
        return std::nullopt;
    }
    const std::string where =
        std::to_string(sizes.screenWidth) + "x" + std::to_string(sizes.screenHeight) + " from " +
        std::to_string(sizes.displayWidth) + "x" + std::to_string(sizes.displayHeight);
    fuzz::Check(IsWhole(area.x) && IsWhole(area.y) && IsWhole(area.width) && IsWhole(area.height),
                "the safe area is in whole pixels", where);
    fuzz::Check(area.width > 0.0f && area.height > 0.0f, "the safe area is not empty", where);
    // Rounding each edge on its own may move it by half a pixel.
    fuzz::Check(area.x >= 0.0f && area.y >= 0.0f &&
                    area.x + area.width <= static_cast<float>(sizes.screenWidth) + 1.0f &&
                    area.y + area.height <= static_cast<float>(sizes.screenHeight) + 1.0f,
                "the safe area lies inside the screen", where);
    return area;
}

bool Same(const engine::Rect& a, const engine::Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The failures ComputeSafeArea logs are expected by the thousand.
    engine::Log::SetConsoleEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<SafeInsets> insets;
    std::optional<engine::Rect> onPhone;
    try {
        insets = trelk::ParseSafeInsets(text);
    } catch (const trelk::SafeAreaError&) {
    }
    if (insets) {
        const nlohmann::json document = nlohmann::json::parse(text);
        fuzz::Check(insets->left == document["left"].get<std::int64_t>() &&
                        insets->right == document["right"].get<std::int64_t>() &&
                        insets->top == document["top"].get<std::int64_t>() &&
                        insets->bottom == document["bottom"].get<std::int64_t>(),
                    "the insets are the document's numbers");
        fuzz::Check(
            insets->left >= 0 && insets->right >= 0 && insets->top >= 0 && insets->bottom >= 0,
            "insets are not negative");
        for (const DisplaySizes& sizes : Screens) {
            const std::optional<engine::Rect> area = CheckArea(*insets, sizes);
            if (&sizes == &Screens[0]) {
                onPhone = area;
            }
        }
    }

    static const engine::Logger SafeAreaFuzzLog("SafeAreaFuzz");
    const engine::Rect fallback{-1.0f, -1.0f, 3.0f, 3.0f};
    const engine::Rect computed =
        trelk::ComputeSafeArea(text, Screens[0], fallback, SafeAreaFuzzLog);
    fuzz::Check(Same(computed, onPhone ? *onPhone : fallback),
                "ComputeSafeArea gives the area, or the fallback when there is none");
    return 0;
}
