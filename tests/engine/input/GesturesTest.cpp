// The finger math of gestures: centre, twist and pinch of a frame's fingers.

#include "engine/input/Gestures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace engine {
namespace {

// Delta is derived from the two positions, so the three fields cannot contradict each other in a
// test case.
Finger At(Vector2 before, Vector2 now) {
    Finger finger;
    finger.Phase = TouchPhase::Moved;
    finger.PreviousPosition = before;
    finger.Position = now;
    finger.Delta = now - before;
    return finger;
}

// (x, y) turned by `degrees` clockwise about `center`.
Vector2 Clockwise(Vector2 p, Vector2 center, float degrees) {
    // The formula turns counter-clockwise with y pointing up, so the angle is negated. Turning
    // (300, 300) by 90 degrees about (200, 300) gives (200, 200).
    const float a = -degrees * Mathf::Deg2Rad;
    const Vector2 d = p - center;
    return center + Vector2(d.x * std::cos(a) - d.y * std::sin(a), d.x * std::sin(a) + d.y * std::cos(a));
}

// One frame's fingers with the expected results: the centre of the current positions, the twist in
// degrees with clockwise positive, and the pinch as current spread over previous spread.
struct GestureCase {
    const char* name;
    std::vector<Finger> fingers;
    Vector2 center;
    float twist;
    float pinch;
};

TEST(Gestures, CenterTwistAndPinchOfTheFingers) {
    const Vector2 c{200, 300};
    const Vector2 a{100, 300};
    const Vector2 b{300, 300};
    // Fingers a and b start 200 apart, so ending 400 apart is a pinch of 2 and ending 50 apart is
    // 0.25. In the 45 degree case, finger a's angle about c goes from 180 to -135, where a plain
    // difference would give -315 instead of 45.
    const GestureCase cases[] = {
        {"one finger moving: no twist, no pinch", {At({0, 0}, {40, 30})}, {40, 30}, 0.0f, 1.0f},
        {"two fingers turning 30 degrees clockwise",
         {At(a, Clockwise(a, c, 30)), At(b, Clockwise(b, c, 30))},
         c,
         30.0f,
         1.0f},
        {"two fingers turning 45 degrees counter-clockwise",
         {At(a, Clockwise(a, c, -45)), At(b, Clockwise(b, c, -45))},
         c,
         -45.0f,
         1.0f},
        {"spreading to twice the distance", {At(a, {0, 300}), At(b, {400, 300})}, c, 0.0f, 2.0f},
        {"pinching to a quarter", {At(a, {175, 300}), At(b, {225, 300})}, c, 0.0f, 0.25f},
        {"both fingers sliding together: the centre moves, nothing else",
         {At(a, a + Vector2(50, 10)), At(b, b + Vector2(50, 10))},
         c + Vector2(50, 10),
         0.0f,
         1.0f},
        {"a finger that began this frame joins without a change",
         {At(a, a), At({250, 300}, {250, 300})},
         {175, 300},
         0.0f,
         1.0f},
        {"turning across the half turn does not wrap to the other side",
         {At({100, 300}, Clockwise({100, 300}, c, 170)),
          At({300, 300}, Clockwise({300, 300}, c, 170))},
         c,
         170.0f,
         1.0f},
        {"two fingers that started on one point: no pinch from zero spread",
         {At(c, {190, 300}), At(c, {210, 300})},
         c,
         0.0f,
         1.0f},
    };
    for (const GestureCase& test : cases) {
        SCOPED_TRACE(test.name);
        const auto center = Gestures::ScreenCenter(test.fingers);
        // An assertion rather than an expectation, because the next lines dereference the
        // optional.
        ASSERT_TRUE(center.has_value());
        EXPECT_NEAR(center->x, test.center.x, 1e-3f);
        EXPECT_NEAR(center->y, test.center.y, 1e-3f);
        EXPECT_NEAR(Gestures::TwistDegrees(test.fingers), test.twist, 1e-3f);
        EXPECT_NEAR(Gestures::PinchScale(test.fingers), test.pinch, 1e-5f);
    }
}

TEST(Gestures, NoFingersHaveNoCenter) {
    EXPECT_FALSE(Gestures::ScreenCenter({}).has_value());
    EXPECT_FALSE(Gestures::LastScreenCenter({}).has_value());
    // Without fingers the results are the neutral values, 0 to add and 1 to multiply, so they are
    // compared exactly.
    EXPECT_EQ(Gestures::TwistDegrees({}), 0.0f);
    EXPECT_EQ(Gestures::PinchScale({}), 1.0f);
}

}  // namespace
}  // namespace engine
