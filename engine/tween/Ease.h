#pragma once
// Easing curves for tweens: Robert Penner's set, written out as functions of progress t in [0, 1]
// (values outside are clamped). Every curve starts at 0 and ends at 1; the back and elastic curves
// overshoot in between, so eased values may leave [0, 1].

#include <optional>
#include <string_view>

namespace engine {

enum class Ease : int {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};
inline constexpr int EaseCount = static_cast<int>(Ease::InOutBounce) + 1;

// The eased progress for linear progress `t`.
[[nodiscard]] float Evaluate(Ease ease, float t);

// "OutQuad" and so on, exactly as the enumerators are spelled.
[[nodiscard]] std::string_view ToString(Ease ease);
// The enumerator spelled `name`; empty when there is none.
[[nodiscard]] std::optional<Ease> ParseEase(std::string_view name);

}  // namespace engine
