/*
 * Checks the easing curves as pure functions from progress to eased value, and the conversion of
 * curve names to values and back. Two tests walk the whole enum by index and so cover a newly
 * added curve without edits; the table of expected numbers has to be extended by hand.
 */
#include "engine/tween/Ease.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

TEST(EaseTest, EveryCurveStartsAtZeroAndEndsAtOne) {
    // The cast relies on the enumerators running from 0 to EaseCount - 1 without gaps.
    for (int i = 0; i < EaseCount; ++i) {
        const auto ease = static_cast<Ease>(i);
        // Compared exactly, with no tolerance, so a curve whose formula only comes close to 0 or 1
        // at its ends fails here.
        EXPECT_EQ(Evaluate(ease, 0.0f), 0.0f) << ToString(ease);
        EXPECT_EQ(Evaluate(ease, 1.0f), 1.0f) << ToString(ease);
        EXPECT_EQ(Evaluate(ease, -0.5f), 0.0f) << ToString(ease) << " clamps below 0";
        EXPECT_EQ(Evaluate(ease, 1.5f), 1.0f) << ToString(ease) << " clamps above 1";
    }
}

struct EaseCase {
    Ease ease;
    float t;
    double expected;  // worked out by hand from the curve's formula
};

TEST(EaseTest, CurvesMatchHandComputedValues) {
    const double pi = 3.14159265358979323846;
    // Only the input is clamped, not the result: InBack dips below 0 and OutElastic goes past 1 at
    // t = 0.5. Piecewise curves need a point for each branch to be covered, as InOutQuad has at
    // 0.25 and 0.75. For OutBounce, 0.2 lies before 1/2.75, about 0.364, and so falls in the first
    // arc, giving 0.3025.
    const EaseCase cases[] = {
        {Ease::Linear, 0.25f, 0.25},
        {Ease::InQuad, 0.5f, 0.25},                      // t^2
        {Ease::OutQuad, 0.5f, 0.75},                     // 1 - (1 - t)^2
        {Ease::InOutQuad, 0.25f, 0.125},                 // 2 t^2
        {Ease::InOutQuad, 0.75f, 0.875},                 // 1 - (2 - 2t)^2 / 2
        {Ease::InCubic, 0.5f, 0.125},                    // t^3
        {Ease::OutCubic, 0.5f, 0.875},                   // 1 - 0.5^3
        {Ease::InOutCubic, 0.25f, 0.0625},               // 4 t^3
        {Ease::InQuart, 0.5f, 0.0625},                   // t^4
        {Ease::OutQuart, 0.5f, 0.9375},                  // 1 - 0.5^4
        {Ease::InQuint, 0.5f, 0.03125},                  // t^5
        {Ease::OutQuint, 0.5f, 0.96875},                 // 1 - 0.5^5
        {Ease::InOutQuint, 0.25f, 16.0 / 1024.0},        // 16 t^5
        {Ease::InSine, 0.5f, 1.0 - std::cos(pi / 4.0)},  // 0.29289
        {Ease::OutSine, 0.5f, std::sin(pi / 4.0)},       // 0.70711
        {Ease::InOutSine, 0.5f, 0.5},
        {Ease::InExpo, 0.5f, 0.03125},                           // 2^(10t - 10) = 2^-5
        {Ease::OutExpo, 0.5f, 0.96875},                          // 1 - 2^-5
        {Ease::InOutExpo, 0.25f, 0.015625},                      // 2^(20t - 10) / 2 = 2^-6
        {Ease::InCirc, 0.5f, 1.0 - std::sqrt(0.75)},             // 0.13397
        {Ease::OutCirc, 0.5f, std::sqrt(0.75)},                  // 0.86603
        {Ease::InBack, 0.5f, 2.70158 * 0.125 - 1.70158 * 0.25},  // -0.0876975
        {Ease::OutBack, 0.5f, 1.0 - 2.70158 * 0.125 + 1.70158 * 0.25},
        {Ease::OutElastic, 0.5f, 1.015625},      // 2^-5 * sin(4.25 * 2pi/3) + 1
        {Ease::InElastic, 0.5f, -0.015625},      // -2^-5 * sin(-5.75 * 2pi/3)
        {Ease::OutBounce, 0.5f, 0.765625},       // 7.5625 (t - 1.5/2.75)^2 + 0.75
        {Ease::OutBounce, 0.2f, 7.5625 * 0.04},  // first arc: 7.5625 t^2
        {Ease::InBounce, 0.5f, 0.234375},        // 1 - OutBounce(0.5)
        {Ease::InOutBounce, 0.25f, 0.1171875},   // (1 - OutBounce(0.5)) / 2
    };
    for (const auto& c : cases) {
        // The float result is widened to double here. Values such as sin(pi/4) have no exact float
        // form, hence the tolerance.
        EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-6) << ToString(c.ease) << " at " << c.t;
    }
}

TEST(EaseTest, NamesRoundTrip) {
    for (int i = 0; i < EaseCount; ++i) {
        const auto ease = static_cast<Ease>(i);
        // Stops at the first curve whose name does not parse back to itself, which also catches
        // two curves sharing a name.
        ASSERT_EQ(ParseEase(ToString(ease)), ease);
    }
    EXPECT_EQ(ParseEase("OutQuad"), Ease::OutQuad);
    // Matching is case-sensitive, and unknown or empty names give an empty optional instead of a
    // default curve.
    EXPECT_FALSE(ParseEase("outquad").has_value());
    EXPECT_FALSE(ParseEase("").has_value());
}

}  // namespace
}  // namespace engine
