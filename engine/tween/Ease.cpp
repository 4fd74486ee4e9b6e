/*
 * Maps linear progress to eased progress, and converts curves to names and back. Evaluate settles
 * the ends itself and passes progress strictly between 0 and 1 to EvaluateDouble, whose bounce
 * cases share OutBounce. ToString and ParseEase both index Names by the enumerator's value, so
 * that table must keep the order of the enum. Nothing here holds changing state.
 */
#include "engine/tween/Ease.h"

#include <cmath>

namespace engine {

namespace {

constexpr double Pi = 3.14159265358979323846;
// Sets the overshoot: OutBack peaks at about 1.1, near t = 0.58.
constexpr double BackC1 = 1.70158;
// Each half of InOutBack is scaled to half height, so it needs a larger constant to overshoot by
// about 0.1 as well.
constexpr double BackC2 = BackC1 * 1.525;
// One more than BackC1, so that InBack ends on BackC3 - BackC1 = 1.
constexpr double BackC3 = BackC1 + 1.0;
// One oscillation for each 3 units of 10t, a period of 0.3 in t.
constexpr double ElasticC4 = 2.0 * Pi / 3.0;
// One oscillation for each 4.5 units of 20t, a period of 0.225 in t.
constexpr double ElasticC5 = 2.0 * Pi / 4.5;

// Four parabolas that meet at 1, with low points of 0.75, 0.9375 and 0.984375 between the hits. At
// t = 2 / 2.75 the second gives 0.25 + 0.75 and the third 0.0625 + 0.9375, so there is no jump.
double OutBounce(double t) {
    constexpr double N1 = 7.5625;
    constexpr double D1 = 2.75;
    if (t < 1.0 / D1) {
        return N1 * t * t;
    }
    if (t < 2.0 / D1) {
        t -= 1.5 / D1;
        return N1 * t * t + 0.75;
    }
    if (t < 2.5 / D1) {
        t -= 2.25 / D1;
        return N1 * t * t + 0.9375;
    }
    t -= 2.625 / D1;
    return N1 * t * t + 0.984375;
}

// Computed in double so that the hand-checked values of the tests hold to float precision.
double EvaluateDouble(Ease ease, double t) {
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return 1.0 - std::cos(t * Pi / 2.0);
        case Ease::OutSine:
            return std::sin(t * Pi / 2.0);
        case Ease::InOutSine:
            return -(std::cos(Pi * t) - 1.0) / 2.0;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1.0 - (1.0 - t) * (1.0 - t);
        case Ease::InOutQuad:
            // The second half mirrors the first: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
            // The higher powers below follow the same pattern, with a factor that makes both
            // halves meet at 0.5, such as 16 * 0.5^5.
            return t < 0.5 ? 2.0 * t * t : 1.0 - std::pow(-2.0 * t + 2.0, 2.0) / 2.0;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1.0 - std::pow(1.0 - t, 3.0);
        case Ease::InOutCubic:
            return t < 0.5 ? 4.0 * t * t * t : 1.0 - std::pow(-2.0 * t + 2.0, 3.0) / 2.0;
        case Ease::InQuart:
            return std::pow(t, 4.0);
        case Ease::OutQuart:
            return 1.0 - std::pow(1.0 - t, 4.0);
        case Ease::InOutQuart:
            return t < 0.5 ? 8.0 * std::pow(t, 4.0) : 1.0 - std::pow(-2.0 * t + 2.0, 4.0) / 2.0;
        case Ease::InQuint:
            return std::pow(t, 5.0);
        case Ease::OutQuint:
            return 1.0 - std::pow(1.0 - t, 5.0);
        case Ease::InOutQuint:
            return t < 0.5 ? 16.0 * std::pow(t, 5.0) : 1.0 - std::pow(-2.0 * t + 2.0, 5.0) / 2.0;
        case Ease::InExpo:
            // The bare formula gives 2^-10, about 0.001, at t = 0, hence the explicit zero.
            return t <= 0.0 ? 0.0 : std::pow(2.0, 10.0 * t - 10.0);
        case Ease::OutExpo:
            return t >= 1.0 ? 1.0 : 1.0 - std::pow(2.0, -10.0 * t);
        case Ease::InOutExpo:
            if (t <= 0.0 || t >= 1.0) {
                return t <= 0.0 ? 0.0 : 1.0;
            }
            return t < 0.5 ? std::pow(2.0, 20.0 * t - 10.0) / 2.0
                           : (2.0 - std::pow(2.0, -20.0 * t + 10.0)) / 2.0;
        case Ease::InCirc:
            // The root needs t within [0, 1], which Evaluate ensures; beyond 1 it would be NaN.
            // For example, t = 0.6 gives 1 - 0.8 = 0.2.
            return 1.0 - std::sqrt(1.0 - t * t);
        case Ease::OutCirc:
            return std::sqrt(1.0 - (t - 1.0) * (t - 1.0));
        case Ease::InOutCirc:
            return t < 0.5 ? (1.0 - std::sqrt(1.0 - 4.0 * t * t)) / 2.0
                           : (std::sqrt(1.0 - std::pow(-2.0 * t + 2.0, 2.0)) + 1.0) / 2.0;
        case Ease::InBack:
            return BackC3 * t * t * t - BackC1 * t * t;
        case Ease::OutBack:
            return 1.0 + BackC3 * std::pow(t - 1.0, 3.0) + BackC1 * std::pow(t - 1.0, 2.0);
        case Ease::InOutBack:
            return t < 0.5 ? (std::pow(2.0 * t, 2.0) * ((BackC2 + 1.0) * 2.0 * t - BackC2)) / 2.0
                           : (std::pow(2.0 * t - 2.0, 2.0) *
                                  ((BackC2 + 1.0) * (t * 2.0 - 2.0) + BackC2) +
                              2.0) /
                                 2.0;
        case Ease::InElastic:
            if (t <= 0.0 || t >= 1.0) {
                return t <= 0.0 ? 0.0 : 1.0;
            }
            // Near t = 1 the sine's argument approaches -0.75 * 2π/3 = -π/2, so the sine nears -1
            // and the leading minus brings the curve to 1.
            return -std::pow(2.0, 10.0 * t - 10.0) * std::sin((t * 10.0 - 10.75) * ElasticC4);
        case Ease::OutElastic:
            if (t <= 0.0 || t >= 1.0) {
                return t <= 0.0 ? 0.0 : 1.0;
            }
            return std::pow(2.0, -10.0 * t) * std::sin((t * 10.0 - 0.75) * ElasticC4) + 1.0;
        case Ease::InOutElastic:
            if (t <= 0.0 || t >= 1.0) {
                return t <= 0.0 ? 0.0 : 1.0;
            }
            // At t = 0.5 the argument is -1.125 * 2π/4.5 = -π/2, so both branches meet at 0.5.
            return t < 0.5 ? -(std::pow(2.0, 20.0 * t - 10.0) *
                               std::sin((20.0 * t - 11.125) * ElasticC5)) /
                                 2.0
                           : (std::pow(2.0, -20.0 * t + 10.0) *
                              std::sin((20.0 * t - 11.125) * ElasticC5)) /
                                     2.0 +
                                 1.0;
        case Ease::InBounce:
            return 1.0 - OutBounce(1.0 - t);
        case Ease::OutBounce:
            return OutBounce(t);
        case Ease::InOutBounce:
            // For t = 0.25, OutBounce(0.5) is 0.765625, which gives 0.1171875.
            return t < 0.5 ? (1.0 - OutBounce(1.0 - 2.0 * t)) / 2.0
                           : (1.0 + OutBounce(2.0 * t - 1.0)) / 2.0;
    }
    // Reached for a value that is no enumerator, which then behaves as Linear.
    return t;
}

// A new curve needs its name at the matching position. Too many names fail to compile, but too few
// leave empty entries at the end.
constexpr std::string_view Names[EaseCount] = {
    "Linear",      "InSine",    "OutSine",    "InOutSine",    "InQuad",   "OutQuad",
    "InOutQuad",   "InCubic",   "OutCubic",   "InOutCubic",   "InQuart",  "OutQuart",
    "InOutQuart",  "InQuint",   "OutQuint",   "InOutQuint",   "InExpo",   "OutExpo",
    "InOutExpo",   "InCirc",    "OutCirc",    "InOutCirc",    "InBack",   "OutBack",
    "InOutBack",   "InElastic", "OutElastic", "InOutElastic", "InBounce", "OutBounce",
    "InOutBounce",
};

}  // namespace

float Evaluate(Ease ease, float t) {
    // Exact ends whatever rounding the formulas do, so a finished tween sits on its end value.
    if (!(t > 0.0f)) {
        // The negated test also catches NaN, which becomes 0.
        return 0.0f;
    }
    if (t >= 1.0f) {
        return 1.0f;
    }
    return static_cast<float>(EvaluateDouble(ease, static_cast<double>(t)));
}

std::string_view ToString(Ease ease) {
    const int index = static_cast<int>(ease);
    // The range check covers integers cast to Ease that name no curve.
    return index >= 0 && index < EaseCount ? Names[index] : std::string_view("Unknown");
}

// The match is exact and case-sensitive: "outquad" finds nothing, nor does the "Unknown" of
// ToString.
std::optional<Ease> ParseEase(std::string_view name) {
    for (int i = 0; i < EaseCount; ++i) {
        if (Names[i] == name) {
            return static_cast<Ease>(i);
        }
    }
    return std::nullopt;
}

}  // namespace engine
