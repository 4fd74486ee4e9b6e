// Hand-computed cases pinning the space conventions the module's geometry relies on.
#include "engine/base/math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

constexpr float S45 = 0.70710678f;  // sin 45 = cos 45

// Both vectors are streamed because EXPECT_TRUE alone would report only that the comparison was
// false.
void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
    EXPECT_TRUE(ApproxEqual(actual, expected, tolerance)) << "actual " << actual << ", expected " << expected;
}

// The tolerance is an angle in degrees. A failure also prints the angle between the two rotations,
// as raw components say little about how far apart they are.
void ExpectSameRotation(Quaternion actual, Quaternion expected, float toleranceDegrees = 0.01f) {
    EXPECT_TRUE(SameRotation(actual, expected, toleranceDegrees))
        << "actual " << actual << ", expected " << expected << ", apart "
        << Quaternion::Angle(actual, expected) << " degrees";
}

// Measures around the circle, so 359.99 and 0 are 0.01 apart and not 359.99.
float AngleDistance(float a, float b) { return std::fabs(Mathf::DeltaAngle(a, b)); }

TEST(MathAxes, PositiveTurnsFollowTheLeftHandedConvention) {
    struct Case {
        const char* name;
        Quaternion rotation;
        Vector3 input;
        Vector3 expected;
    };
    // The combined Euler rows are chosen so that another order gives another answer. For
    // Euler(90,0,90) the roll takes up to left, and the pitch about x leaves left alone; pitching
    // first would take up to forward, where the roll changes nothing. For Euler(90,90,0) the pitch
    // takes up to forward and the yaw takes that to right; yawing first would leave up unmoved and
    // end at forward.
    const Case cases[] = {
        {"yaw +90 turns forward into right", Quaternion::AngleAxis(90, Vector3::Up()),
         Vector3::Forward(), Vector3::Right()},
        {"yaw +90 turns right into back", Quaternion::AngleAxis(90, Vector3::Up()),
         Vector3::Right(), Vector3::Back()},
        {"pitch +90 turns up into forward", Quaternion::AngleAxis(90, Vector3::Right()),
         Vector3::Up(), Vector3::Forward()},
        {"pitch +90 turns forward into down", Quaternion::AngleAxis(90, Vector3::Right()),
         Vector3::Forward(), Vector3::Down()},
        {"roll +90 turns up into left", Quaternion::AngleAxis(90, Vector3::Forward()),
         Vector3::Up(), Vector3::Left()},
        {"Euler(90,0,0) is the pitch", Quaternion::Euler(90, 0, 0), Vector3::Up(),
         Vector3::Forward()},
        {"Euler applies z before x: roll then pitch", Quaternion::Euler(90, 0, 90), Vector3::Up(),
         Vector3::Left()},
        {"Euler applies x before y: pitch then yaw", Quaternion::Euler(90, 90, 0), Vector3::Up(),
         Vector3::Right()},
        {"Euler applies z before y", Quaternion::Euler(0, 90, 90), Vector3::Up(),
         Vector3::Forward()},
    };
    for (const auto& c : cases) {
        // Adds the row's name to each failure below, which otherwise would not say which row it
        // came from.
        SCOPED_TRACE(c.name);
        ExpectNear(c.rotation * c.input, c.expected);
    }
    // Cross product of the basis: right-handed formula, left-handed space.
    EXPECT_EQ(Vector3::Cross(Vector3::Up(), Vector3::Forward()), Vector3::Right());
    // A second pair in cyclic order; swapping the operands of a cross product would flip the sign
    // of the result.
    EXPECT_EQ(Vector3::Cross(Vector3::Forward(), Vector3::Right()), Vector3::Up());
}

TEST(MathAxes, TurnAboutLocalXOfAnIdentityRotation) {
    Quaternion start = Quaternion::Identity();
    Quaternion turned =
        start * Quaternion::AngleAxis(90, Vector3::Right());  // local axis: right-multiply
    ExpectNear(turned * Vector3::Up(), Vector3::Forward());
    ExpectNear(turned * Vector3::Forward(), Vector3::Down());
    // A pitch of 90 is exactly at the gimbal lock, where many pairs of y and z describe the same
    // turn; the expected reading has both at 0.
    ExpectNear(turned.EulerAngles(), {90, 0, 0});
    // Under a yawed parent, the local x turn keeps the yaw: forward ends up pointing down,
    // up ends up pointing along the yawed forward.
    Quaternion yawed = Quaternion::Euler(0, 90, 0) * Quaternion::AngleAxis(90, Vector3::Right());
    ExpectNear(yawed * Vector3::Forward(), Vector3::Down());
    // The pitch acts first and takes up to forward, then the yaw takes forward to right.
    ExpectNear(yawed * Vector3::Up(), Vector3::Right());
}

TEST(MathEuler, RoundTripsReadBackInZeroTo360) {
    struct Case {
        Vector3 input;
        Vector3 expected;  // what eulerAngles reads back
        float tolerance;
    };
    // Each row lists the angles put in and the angles read back, wrapped into one turn, so -30
    // becomes 330 and 370 becomes 10. Past the pole, 200 gives 180 - 200 = -20, read as 340, and
    // 30 and 40 become 210 and 220. At x = 90 only y - z matters, so a z of 30 reads as y = 330;
    // at x = -90 it is y + z, so the same z reads as y = 30. Tolerances grow near the pole, where
    // small rounding errors in the quaternion become larger errors in the angles.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 1e-3f},
        {{30, 45, 60}, {30, 45, 60}, 1e-3f},
        {{-30, 0, 0}, {330, 0, 0}, 1e-3f},
        {{0, -90, 0}, {0, 270, 0}, 1e-3f},
        {{10, 370, -10}, {10, 10, 350}, 1e-3f},
        {{45, 180, 270}, {45, 180, 270}, 1e-3f},
        // Past the pole, x reads back as 180 - x with y and z turned half-way round.
        {{120, 0, 0}, {60, 180, 180}, 1e-3f},
        {{200, 30, 40}, {340, 210, 220}, 1e-3f},
        // Next to the gimbal lock, y and z survive.
        {{89.9f, 10, 20}, {89.9f, 10, 20}, 0.05f},
        {{-89.9f, 200, 300}, {270.1f, 200, 300}, 0.05f},
        {{89.5f, 33, 77}, {89.5f, 33, 77}, 0.01f},
        // At the lock, z reads 0 and y carries the whole turn about the vertical.
        {{90, 0, 0}, {90, 0, 0}, 1e-3f},
        {{90, 30, 0}, {90, 30, 0}, 1e-2f},
        {{90, 0, 30}, {90, 330, 0}, 1e-2f},
        {{-90, 0, 30}, {270, 30, 0}, 1e-2f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "Euler" << c.input);
        Quaternion q = Quaternion::Euler(c.input);
        Vector3 back = q.EulerAngles();
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            // The range excludes its upper end: a full turn must read as 0, not as 360.
            EXPECT_LT(back[i], 360.0f);
            // Compared around the circle, so a reading just under 360 still matches an expected 0.
            EXPECT_LE(AngleDistance(back[i], c.expected[i]), c.tolerance) << "component " << i << " read " << back;
        }
        // Whatever angles were chosen to describe it, putting them back in must give the same
        // rotation as the original input.
        ExpectSameRotation(Quaternion::Euler(back), q, 0.02f);
    }
}

TEST(MathEuler, QuaternionComponentsAreXyzw) {
    // A turn by 90 degrees about y stores the sine of half the angle in y and the cosine of half
    // the angle in w, so both are S45.
    Quaternion yaw = Quaternion::Euler(0, 90, 0);
    EXPECT_NEAR(yaw.x, 0, 1e-6);
    EXPECT_NEAR(yaw.y, S45, 1e-6);
    EXPECT_NEAR(yaw.z, 0, 1e-6);
    EXPECT_NEAR(yaw.w, S45, 1e-6);
}

TEST(MathLookRotation, SixAxisDirectionsAndTiltedOnes) {
    struct Case {
        const char* name;
        Vector3 forward;
        Vector3 up;
        Quaternion expected;
    };
    // Positive pitch looks down, so the rows that look up need a negative x. For {1, -1, 1} the
    // horizontal part has length sqrt(2) and the drop is 1, which gives a pitch of atan(1 /
    // sqrt(2)) = 35.26439 degrees after a yaw of 45. With up pointing right, the roll is 270: a
    // roll of +90 would take up to left, so right needs -90. A zero forward has no direction and
    // yields the identity.
    const Case cases[] = {
        {"forward", Vector3::Forward(), Vector3::Up(), Quaternion::Identity()},
        {"back", Vector3::Back(), Vector3::Up(), {0, 1, 0, 0}},
        {"right", Vector3::Right(), Vector3::Up(), {0, S45, 0, S45}},
        {"left", Vector3::Left(), Vector3::Up(), {0, -S45, 0, S45}},
        // Looking straight up or down with the default up: the shortest turn from +Z.
        {"up", Vector3::Up(), Vector3::Up(), {-S45, 0, 0, S45}},
        {"down", Vector3::Down(), Vector3::Up(), {S45, 0, 0, S45}},
        {"tilted up 45", {0, 1, 1}, Vector3::Up(), Quaternion::Euler(-45, 0, 0)},
        {"yawed 45", {1, 0, 1}, Vector3::Up(), Quaternion::Euler(0, 45, 0)},
        {"tilted and yawed", {1, -1, 1}, Vector3::Up(), Quaternion::Euler(35.26439f, 45, 0)},
        {"forward with up to the right rolls", Vector3::Forward(), Vector3::Right(),
         Quaternion::Euler(0, 0, 270)},
        {"zero forward", Vector3::Zero(), Vector3::Up(), Quaternion::Identity()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Quaternion q = Quaternion::LookRotation(c.forward, c.up);
        ExpectSameRotation(q, c.expected);
        // A zero vector gives no direction to compare with. The others are normalized because
        // inputs such as {1, 0, 1} are longer than the unit vector being rotated.
        if (c.forward != Vector3::Zero()) {
            ExpectNear(q * Vector3::Forward(), c.forward.Normalized());
        }
    }
}

TEST(MathFromToRotation, TakesFromOntoToIncludingOppositeVectors) {
    struct Case {
        Vector3 from;
        Vector3 to;
    };
    // Lengths differ on purpose, as in {2, 0, 0} to {0, 0, -5}: only directions may matter. Equal
    // and opposite vectors have a zero cross product, so it gives no axis to turn about; the last
    // row tries this off the main axes.
    const Case cases[] = {
        {Vector3::Right(), Vector3::Up()},
        {Vector3::Forward(), {0, 1, 1}},
        {{2, 0, 0}, {0, 0, -5}},
        {Vector3::Up(), Vector3::Up()},
        {Vector3::Forward(), Vector3::Back()},
        {Vector3::Right(), Vector3::Left()},
        {Vector3::Up(), Vector3::Down()},
        {{1, 2, 3}, {-1, -2, -3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
        Quaternion q = Quaternion::FromToRotation(c.from, c.to);
        // A rotation keeps lengths, so both sides are brought to length 1 before they are
        // compared.
        ExpectNear(q * c.from.Normalized(), c.to.Normalized());
        // The shortest turn: its angle is the angle between the vectors.
        EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity(), q), Vector3::Angle(c.from, c.to),
                    0.01f);
    }
    // From right to up is a turn of +90 about forward, so the half-angle sine sits in z.
    ExpectSameRotation(Quaternion::FromToRotation(Vector3::Right(), Vector3::Up()),
                       {0, 0, S45, S45});
    // Opposite vectors turn about an axis perpendicular to them.
    Quaternion half = Quaternion::FromToRotation(Vector3::Forward(), Vector3::Back());
    Vector3 axis{half.x, half.y, half.z};
    // Many axes are perpendicular to forward and each gives a valid half turn, so only the right
    // angle is checked and not a particular axis. The w of a half turn is the cosine of 90
    // degrees, which is 0.
    EXPECT_NEAR(Vector3::Dot(axis, Vector3::Forward()), 0.0f, 1e-6f);
    EXPECT_NEAR(half.w, 0.0f, 1e-6f);
}

TEST(MathAngles, AngleBetweenRotationsAndVectors) {
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity(), Quaternion::Euler(0, 90, 0)), 90.0f,
                1e-3f);
    // The short way from 350 to 10 crosses zero and is 20 degrees, not 340.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Euler(0, 350, 0), Quaternion::Euler(0, 10, 0)), 20.0f, 1e-3f);
    Quaternion q = Quaternion::Euler(10, 20, 30);
    EXPECT_EQ(Quaternion::Angle(q, {-q.x, -q.y, -q.z, -q.w}), 0.0f);  // q and -q are one rotation
    EXPECT_NEAR(Vector3::Angle(Vector3::Right(), Vector3::Up()), 90.0f, 1e-4f);
    // The vectors are about 0.0057 degrees short of opposite, which lies within the tolerance.
    // Close to 180 the cosine is nearly flat, so an angle taken from it loses precision here.
    EXPECT_NEAR(Vector3::Angle(Vector3::Right(), {-1, 0.0001f, 0}), 180.0f, 0.01f);
    // A zero vector has no direction, and dividing by its length would give NaN; the agreed answer
    // is 0.
    EXPECT_EQ(Vector3::Angle(Vector3::Zero(), Vector3::Up()), 0.0f);
    // The sign follows the turn about the third argument: forward to right is a positive yaw, the
    // same convention as in the axis tests above.
    EXPECT_NEAR(Vector3::SignedAngle(Vector3::Forward(), Vector3::Right(), Vector3::Up()), 90.0f,
                1e-4f);
    EXPECT_NEAR(Vector3::SignedAngle(Vector3::Forward(), Vector3::Left(), Vector3::Up()), -90.0f,
                1e-4f);
}

TEST(MathLerp, ClampedAndSphericalInterpolation) {
    EXPECT_EQ(Mathf::Lerp(2, 4, 0.5f), 3.0f);
    // A factor outside 0 to 1 is clamped, so 1.5 stops at 4 where extrapolation would give 5.
    EXPECT_EQ(Mathf::Lerp(2, 4, 1.5f), 4.0f);
    EXPECT_EQ(Mathf::Lerp(2, 4, -1.0f), 2.0f);
    EXPECT_EQ(Mathf::InverseLerp(2, 4, 3), 0.5f);
    // An empty range would mean dividing by zero; the result is 0 even though 3 lies beyond it.
    EXPECT_EQ(Mathf::InverseLerp(2, 2, 3), 0.0f);
    ExpectNear(Vector3::Lerp({0, 0, 0}, {2, 4, 6}, 0.25f), {0.5f, 1, 1.5f});
    ExpectNear(Vector3::Lerp({0, 0, 0}, {2, 4, 6}, 2.0f), {2, 4, 6});
    EXPECT_EQ(Color::Lerp(Color::Black(), Color::White(), 0.5f), Color(0.5f, 0.5f, 0.5f, 1.0f));
    Quaternion mid = Quaternion::Slerp(Quaternion::Identity(), Quaternion::Euler(0, 90, 0), 0.5f);
    ExpectSameRotation(mid, Quaternion::Euler(0, 45, 0));
    // Lerp goes the short way even when the target is given as its negative.
    Quaternion target = Quaternion::Euler(0, 90, 0);
    // A quaternion and its negative are the same rotation. Blending the components without
    // flipping the sign would go the long way round and give a yaw of -135 halfway, not 45. The
    // tolerance is wider than for Slerp.
    ExpectSameRotation(Quaternion::Lerp(Quaternion::Identity(),
                                        {-target.x, -target.y, -target.z, -target.w}, 0.5f),
                       Quaternion::Euler(0, 45, 0), 0.1f);
    // The result is signed and takes the short way across zero: from 350 to 10 is +20, and back is
    // -20.
    EXPECT_NEAR(Mathf::DeltaAngle(350, 10), 20.0f, 1e-4f);
    EXPECT_NEAR(Mathf::DeltaAngle(10, 350), -20.0f, 1e-4f);
    // Halves go to the nearest even integer, so 2.5 gives 2 while 3.5 gives 4. Rounding halves
    // away from zero would give 3 and -3 in the first and last of these checks.
    EXPECT_EQ(Mathf::RoundToInt(2.5f), 2);
    EXPECT_EQ(Mathf::RoundToInt(3.5f), 4);
    EXPECT_EQ(Mathf::RoundToInt(-2.5f), -2);
}

TEST(MathMatrix, TrsInverseAndProjection) {
    // Traced for the point (0, 0, 1): scaling gives (0, 0, 2), the yaw turns it into (2, 0, 0),
    // and the move ends at (3, 2, 3).
    Matrix4x4 trs = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(0, 90, 0), {2, 2, 2});
    // Scale, then turn forward into right, then move.
    ExpectNear(trs.MultiplyPoint3x4({0, 0, 1}), {3, 2, 3});
    // A vector is a direction with a length, so it is scaled and turned but not moved.
    ExpectNear(trs.MultiplyVector({0, 0, 1}), {2, 0, 0});
    ExpectNear(trs.Inverse().MultiplyPoint3x4({3, 2, 3}), {0, 0, 1});
    // Checks the inverse over the whole matrix, as one transformed point could come out right by
    // chance.
    Matrix4x4 product = trs * trs.Inverse();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(product(r, c), r == c ? 1.0f : 0.0f, 1e-5f);
        }
    }
    EXPECT_EQ(trs.GetPosition(), Vector3(1, 2, 3));
    // The view space looks along +Z: near maps to depth -1, far to +1, the axis to the centre.
    Matrix4x4 projection = Matrix4x4::Perspective(60, 0.5f, 0.3f, 1000);
    // Depth after projection is not linear, so these values hold only if the multiplication
    // divides by w.
    Vector3 nearPoint = projection.MultiplyPoint({0, 0, 0.3f});
    Vector3 farPoint = projection.MultiplyPoint({0, 0, 1000});
    EXPECT_NEAR(nearPoint.z, -1.0f, 1e-4f);
    EXPECT_NEAR(farPoint.z, 1.0f, 1e-4f);
    // The top edge of the vertical field of view maps to y = +1.
    float top = std::tan(30.0f * Mathf::Deg2Rad) * 10.0f;
    // At distance 10, half the height of the 60 degree view is tan(30) * 10, about 5.77, which
    // lands on the top edge.
    EXPECT_NEAR(projection.MultiplyPoint({0, top, 10}).y, 1.0f, 1e-4f);
    // The aspect of 0.5 makes the view half as wide as it is high, so the right edge at the same
    // distance is at about 2.89.
    EXPECT_NEAR(projection.MultiplyPoint({top * 0.5f, 0, 10}).x, 1.0f, 1e-4f);
}

TEST(MathBounds, EncapsulateAndIntersect) {
    // The arguments are centre and full size, so this box reaches from -1 to 1 on each axis.
    Bounds b({0, 0, 0}, {2, 2, 2});
    // Only the upper x bound has to move to take in this point, from 1 to 3; the other bounds
    // stay.
    b.Encapsulate(Vector3{3, 0, 0});
    ExpectNear(b.Min(), {-1, -1, -1});
    ExpectNear(b.Max(), {3, 1, 1});
    EXPECT_TRUE(b.Contains({2.5f, 0.5f, 0}));
    EXPECT_FALSE(b.Contains({3.5f, 0, 0}));
    // A box centred at 4 and 2.1 wide starts at 2.95, just inside the bound at 3. The next one
    // starts at 4 and misses it.
    EXPECT_TRUE(b.Intersects(Bounds({4, 0, 0}, {2.1f, 1, 1})));
    EXPECT_FALSE(b.Intersects(Bounds({5, 0, 0}, {2, 1, 1})));
    Color parsed;
    // Alpha comes last in the eight-digit form: 80 is 128 for green and 40 is 64 for alpha.
    ASSERT_TRUE(Color::TryParseHex("#FF800040", parsed));
    EXPECT_EQ(parsed, Color::FromBytes(255, 128, 0, 64));
    // Refused for having five digits; the next text has six characters, but not all are hex
    // digits.
    EXPECT_FALSE(Color::TryParseHex("#12345", parsed));
    EXPECT_FALSE(Color::TryParseHex("zz0000", parsed));
}

}  // namespace
}  // namespace engine
