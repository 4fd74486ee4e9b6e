/*
 * Implements scalar helpers, vectors, quaternions, colours, matrices and boxes as plain values,
 * converting to glm and back for quaternion products, slerp and much of the matrix work. Callers
 * pass angles in degrees, which become radians just before the trigonometry. Vectors too short to
 * have a direction normalize to zero, and the rotation builders test for that zero and return
 * identity. Products apply their right-hand side first, matrices are stored by column, and the
 * axes are left-handed with +Z forward. The functions keep no state between calls.
 */
#include "engine/base/math.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cctype>
#include <ostream>

namespace engine {

namespace {

// This glm constructor takes w first, while Quaternion lists it last; swapping the order would
// still compile and give a wrong rotation.
glm::quat ToGlm(Quaternion q) { return glm::quat(q.w, q.x, q.y, q.z); }
Quaternion FromGlm(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }

glm::mat4 ToGlm(const Matrix4x4& m) {
    glm::mat4 g;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // Both sides index by column first: row 0, column 3, the x translation, is m[12].
            g[c][r] = m.m[c * 4 + r];
        }
    }
    return g;
}

Matrix4x4 FromGlm(const glm::mat4& g) {
    Matrix4x4 m;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            m.m[c * 4 + r] = g[c][r];
        }
    }
    return m;
}

// Maps an angle to [0, 360): -90 stays -90 after fmod and becomes 270.
float WrapDegrees(float degrees) {
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped < 0.0f) {
        wrapped += 360.0f;
    }
    // fmod of a tiny negative value can round up to exactly 360.
    if (wrapped >= 360.0f) {
        wrapped -= 360.0f;
    }
    return wrapped;
}

// Quaternion of an orthonormal basis given as the images of +X, +Y and +Z.
Quaternion FromBasis(Vector3 right, Vector3 up, Vector3 forward) {
    // glm takes the three vectors as columns. They must be unit length, perpendicular and satisfy
    // right x up = forward, since quat_cast expects a pure rotation.
    glm::mat3 basis(glm::vec3(right.x, right.y, right.z), glm::vec3(up.x, up.y, up.z),
                    glm::vec3(forward.x, forward.y, forward.z));
    return Quaternion::Normalize(FromGlm(glm::quat_cast(basis)));
}

}  // namespace

// --- Mathf ---------------------------------------------------------------------------------

bool Mathf::Approximately(float a, float b) {
    // The tolerance is relative for large values and has a fixed floor near zero: at 1000 it is
    // 0.001, so 1000 and 1000.0005 are equal.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
}

float Mathf::Repeat(float t, float length) {
    // floor rounds down, so negative input wraps upwards: Repeat(-30, 360) is -30 + 360 = 330. The
    // clamp absorbs rounding at the ends. length must be positive.
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float Mathf::DeltaAngle(float current, float target) {
    float delta = Repeat(target - current, 360.0f);
    // Picks the shorter way round, in (-180, 180]: from 10 to 350 the difference is 340, which
    // becomes -20.
    if (delta > 180.0f) {
        delta -= 360.0f;
    }
    return delta;
}

float Mathf::MoveTowards(float current, float target, float maxDelta) {
    // Lands exactly on the target instead of stepping past it. A negative maxDelta fails this test
    // and moves away from the target.
    if (std::fabs(target - current) <= maxDelta) {
        return target;
    }
    return current + Sign(target - current) * maxDelta;
}

float Mathf::SmoothStep(float from, float to, float t) {
    t = Clamp01(t);
    // The curve 3t^2 - 2t^3 has zero slope at both ends: t = 0.25 gives 0.1875 - 0.03125 =
    // 0.15625.
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The
// rounded value must fit in an int.
int Mathf::RoundToInt(float v) { return static_cast<int>(std::nearbyint(v)); }

// --- Vectors ---------------------------------------------------------------------------------

Vector2 Vector2::Normalized() const {
    float len = Magnitude();
    return len > 1e-5f ? *this / len : Zero();
}

float Vector2::Distance(Vector2 a, Vector2 b) {
    return (a - b).Magnitude();
}

Vector2 Vector2::Lerp(Vector2 a, Vector2 b, float t) {
    t = Mathf::Clamp01(t);
    return a + (b - a) * t;
}

Vector3 Vector3::Normalized() const {
    float len = Magnitude();
    // AngleAxis, LookRotation and FromToRotation compare this result with Zero() to detect a
    // missing direction, so the fallback must stay zero.
    return len > 1e-5f ? *this / len : Zero();
}

Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }

Vector3 Vector3::Min(Vector3 a, Vector3 b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}

Vector3 Vector3::Max(Vector3 a, Vector3 b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

float Vector3::Angle(Vector3 from, Vector3 to) {
    float denominator = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
    if (denominator < 1e-15f) {
        return 0.0f;
    }
    // Rounding can push the cosine of parallel vectors just past 1, where acos returns NaN.
    float dot = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
    return std::acos(dot) * Mathf::Rad2Deg;
}

float Vector3::SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
    float unsignedAngle = Angle(from, to);
    // The angle is positive when from x to points along axis: +X to +Y is +90 about +Z and -90
    // about -Z.
    float sign = Mathf::Sign(Dot(axis, Cross(from, to)));
    return unsignedAngle * sign;
}

Vector3 Vector3::Project(Vector3 v, Vector3 onNormal) {
    float sqrMag = onNormal.SqrMagnitude();
    if (sqrMag < Mathf::Epsilon) {
        return Zero();
    }
    // Dividing by the squared length spares normalizing onNormal: (3, 4, 0) on (2, 0, 0) is (2, 0,
    // 0) * 6/4 = (3, 0, 0).
    return onNormal * (Dot(v, onNormal) / sqrMag);
}

// With a near-zero normal Project returns zero, so v comes back unchanged.
Vector3 Vector3::ProjectOnPlane(Vector3 v, Vector3 planeNormal) { return v - Project(v, planeNormal); }

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistance) {
    Vector3 delta = target - current;
    float distance = delta.Magnitude();
    // The zero test matters for a negative maxDistance, which would otherwise reach the division
    // by distance.
    if (distance <= maxDistance || distance == 0.0f) {
        return target;
    }
    return current + delta / distance * maxDistance;
}

Vector3 Vector3::ClampMagnitude(Vector3 v, float maxLength) {
    float sqrMag = v.SqrMagnitude();
    // Comparing squares leaves the square root to vectors that are too long.
    if (sqrMag > maxLength * maxLength) {
        return v / std::sqrt(sqrMag) * maxLength;
    }
    return v;
}

// --- Quaternion ------------------------------------------------------------------------------

Quaternion operator*(Quaternion a, Quaternion b) { return FromGlm(ToGlm(a) * ToGlm(b)); }

Vector3 operator*(Quaternion q, Vector3 v) {
    // glm's formula assumes a unit quaternion, and q is not normalized here.
    glm::vec3 r = ToGlm(q) * glm::vec3(v.x, v.y, v.z);
    return {r.x, r.y, r.z};
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    Vector3 n = axis.Normalized();
    if (n == Vector3::Zero()) {
        return Identity();
    }
    // A quaternion holds half the angle: 90 degrees about +Y gives (0, 0.707, 0, 0.707).
    float half = degrees * Mathf::Deg2Rad * 0.5f;
    float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(float xDegrees, float yDegrees, float zDegrees) {
    // Turns about z first, then x, then y. EulerAngles takes apart this same order, so the two
    // must change together.
    return AngleAxis(yDegrees, Vector3::Up()) * AngleAxis(xDegrees, Vector3::Right()) *
           AngleAxis(zDegrees, Vector3::Forward());
}

Vector3 Quaternion::EulerAngles() const {
    // With R = Ry * Rx * Rz: R(1,2) = -sin x, R(0,2) = sin y cos x, R(2,2) = cos y cos x,
    // R(1,0) = cos x sin z, R(1,1) = cos x cos z. Worked in double from the quaternion so that
    // angles next to the gimbal lock (x near +/-90) keep their y and z.
    Quaternion q = Normalize(*this);
    double qx = q.x, qy = q.y, qz = q.z, qw = q.w;
    // Elements are named r<row><column>; these formulas hold for a unit quaternion, hence the
    // Normalize above.
    double r00 = 1.0 - 2.0 * (qy * qy + qz * qz);
    double r01 = 2.0 * (qx * qy - qz * qw);
    double r02 = 2.0 * (qx * qz + qy * qw);
    double r10 = 2.0 * (qx * qy + qz * qw);
    double r11 = 1.0 - 2.0 * (qx * qx + qz * qz);
    double r12 = 2.0 * (qy * qz - qx * qw);
    double r22 = 1.0 - 2.0 * (qx * qx + qy * qy);
    double sinX = -r12;
    // The root is never negative, so x stays within +/-90 before wrapping, and other inputs return
    // as an equivalent triple: Euler(100, 0, 0) reads back as (80, 180, 180).
    double cosX = std::sqrt(r02 * r02 + r22 * r22);
    double x;
    double y;
    double z;
    if (cosX > 1e-6) {
        x = std::atan2(sinX, cosX);
        y = std::atan2(r02, r22);
        z = std::atan2(r10, r11);
    } else {
        // Gimbal lock: only y +/- z is determined; put it all in y.
        double sign = sinX > 0.0 ? 1.0 : -1.0;
        x = sign * 3.14159265358979323846 * 0.5;
        // At x = +90 this yields y - z, at -90 it yields y + z: Euler(90, 30, 10) reads back as
        // (90, 20, 0).
        y = std::atan2(r01 * sign, r00);
        z = 0.0;
    }
    constexpr double ToDegrees = 180.0 / 3.14159265358979323846;
    return {WrapDegrees(static_cast<float>(x * ToDegrees)),
            WrapDegrees(static_cast<float>(y * ToDegrees)),
            WrapDegrees(static_cast<float>(z * ToDegrees))};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = forward.Normalized();
    if (f == Vector3::Zero()) {
        return Identity();
    }
    Vector3 right = Vector3::Cross(up, f);
    // up is zero or parallel to forward, so it cannot fix the roll; the shortest turn from +Z is
    // used instead.
    if (right.SqrMagnitude() < 1e-12f) {
        return FromToRotation(Vector3::Forward(), f);
    }
    right = right.Normalized();
    // f and right are perpendicular unit vectors, so this needs no normalizing, and the given up
    // need not be perpendicular to forward.
    Vector3 trueUp = Vector3::Cross(f, right);
    return FromBasis(right, trueUp, f);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.Normalized();
    Vector3 b = to.Normalized();
    if (a == Vector3::Zero() || b == Vector3::Zero()) {
        return Identity();
    }
    float dot = Vector3::Dot(a, b);
    if (dot >= 1.0f - 1e-6f) {
        return Identity();
    }
    // For opposite vectors the cross product and 1 + dot both vanish, so half a turn about some
    // perpendicular axis is used. Crossing with +X fails when a lies along X, and then +Y serves.
    if (dot <= -1.0f + 1e-6f) {
        Vector3 axis = Vector3::Cross(Vector3::Right(), a);
        if (axis.SqrMagnitude() < 1e-6f) {
            axis = Vector3::Cross(Vector3::Up(), a);
        }
        return AngleAxis(180.0f, axis);
    }
    Vector3 axis = Vector3::Cross(a, b);
    // Normalizing (a x b, 1 + a.b) halves the angle without trigonometry: +X to +Y gives (0, 0, 1,
    // 1), then (0, 0, 0.707, 0.707), a 90 degree turn.
    return Normalize({axis.x, axis.y, axis.z, 1.0f + dot});
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    // q and -q are the same rotation, so the sign of the dot product is dropped.
    float dot = std::min(std::fabs(Dot(Normalize(a), Normalize(b))), 1.0f);
    // Near 1 a float cosine is too coarse for acos, so angles below about 0.16 degrees count as
    // exactly 0. RotateTowards relies on that exact zero.
    return dot > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(dot) * Mathf::Rad2Deg;
}

Quaternion Quaternion::Inverse(Quaternion q) {
    float sqrNorm = Dot(q, q);
    if (sqrNorm <= 0.0f) {
        return Identity();
    }
    // Dividing the conjugate by the squared norm makes this the inverse for non-unit quaternions
    // too.
    return {-q.x / sqrNorm, -q.y / sqrNorm, -q.z / sqrNorm, q.w / sqrNorm};
}

Quaternion Quaternion::Normalize(Quaternion q) {
    float norm = std::sqrt(Dot(q, q));
    if (norm < Mathf::Epsilon) {
        return Identity();
    }
    return {q.x / norm, q.y / norm, q.z / norm, q.w / norm};
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    t = Mathf::Clamp01(t);
    return Normalize(FromGlm(glm::slerp(ToGlm(a), ToGlm(b), t)));
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
    t = Mathf::Clamp01(t);
    // Negating b keeps its rotation but makes the blend take the shorter arc.
    if (Dot(a, b) < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    return Normalize({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                      a.w + (b.w - a.w) * t});
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegrees) {
    float angle = Angle(from, to);
    // Also keeps the division below from dividing by zero.
    if (angle == 0.0f) {
        return to;
    }
    // With 90 degrees to go and a limit of 30, t is 1/3. A negative limit gives a negative t,
    // which Slerp clamps to 0, so from is kept.
    return Slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

// --- Color -----------------------------------------------------------------------------------

Color Color::Lerp(Color a, Color b, float t) {
    t = Mathf::Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

bool Color::TryParseHex(const std::string& text, Color& out) {
    std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (hex.size() != 6 && hex.size() != 8) {
        return false;
    }
    // Checked before stoi, which throws on text without digits and would accept a sign or a
    // leading space. On failure out is left untouched.
    if (!std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) {
        return false;
    }
    auto channel = [&](size_t i) { return static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)); };
    // "#FF8000" gives 255, 128, 0 and, with no alpha digits, an opaque 255.
    out = FromBytes(channel(0), channel(2), channel(4), hex.size() == 8 ? channel(6) : 255);
    return true;
}

// --- Matrix4x4 -------------------------------------------------------------------------------

Matrix4x4 Matrix4x4::Translate(Vector3 t) {
    return FromGlm(glm::translate(glm::mat4(1.0f), glm::vec3(t.x, t.y, t.z)));
}

// Without normalizing, a non-unit quaternion would add scaling or skew to the matrix.
Matrix4x4 Matrix4x4::Rotate(Quaternion q) { return FromGlm(glm::mat4_cast(ToGlm(Quaternion::Normalize(q)))); }

Matrix4x4 Matrix4x4::Scale(Vector3 s) { return FromGlm(glm::scale(glm::mat4(1.0f), glm::vec3(s.x, s.y, s.z))); }

// Scales, then rotates, then translates: (1, 0, 0) scaled by 2, turned 90 degrees about +Z and
// moved by (5, 0, 0) ends at (5, 2, 0).
Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion r, Vector3 s) { return Translate(t) * Rotate(r) * Scale(s); }

Matrix4x4 Matrix4x4::Perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane) {
    // Looks along +Z and maps the near plane to depth -1 and the far plane to +1, as Ortho does.
    return FromGlm(glm::perspectiveLH_NO(fovYDegrees * Mathf::Deg2Rad, aspect, nearPlane, farPlane));
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float nearPlane, float farPlane) {
    return FromGlm(glm::orthoLH_NO(left, right, bottom, top, nearPlane, farPlane));
}

Vector4 Matrix4x4::GetColumn(int column) const {
    return {m[column * 4], m[column * 4 + 1], m[column * 4 + 2], m[column * 4 + 3]};
}

Matrix4x4 Matrix4x4::Inverse() const {
    // The matrix must be invertible; a scale of 0 on one axis makes the determinant 0 and the
    // result non-finite.
    return FromGlm(glm::inverse(ToGlm(*this)));
}

Matrix4x4 Matrix4x4::Transpose() const {
    return FromGlm(glm::transpose(ToGlm(*this)));
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    Vector4 r = *this * Vector4(p, 1.0f);
    // Perspective matrices give w other than 1, which must be divided out; with w = 0 the
    // undivided coordinates are returned.
    float w = r.w != 0.0f ? r.w : 1.0f;
    return {r.x / w, r.y / w, r.z / w};
}

Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    // Ignores the bottom row, so it matches MultiplyPoint for matrices whose last row is 0, 0, 0,
    // 1, such as those from TRS.
    const Matrix4x4& a = *this;
    return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
            a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
            a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    const Matrix4x4& a = *this;
    // Leaves out column 3, so translation has no effect while rotation and scale do.
    return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z, a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
            a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) { return FromGlm(ToGlm(a) * ToGlm(b)); }

Vector4 operator*(const Matrix4x4& a, Vector4 v) {
    glm::vec4 r = ToGlm(a) * glm::vec4(v.x, v.y, v.z, v.w);
    return {r.x, r.y, r.z, r.w};
}

// --- Bounds ----------------------------------------------------------------------------------

void Bounds::SetMinMax(Vector3 min, Vector3 max) {
    // Extents are half the size: corners (0, 0, 0) and (4, 2, 2) give extents and centre (2, 1,
    // 1). The corners are not sorted, so min must not exceed max.
    extents = (max - min) * 0.5f;
    center = min + extents;
}

void Bounds::Encapsulate(Vector3 point) {
    // The box only grows, and its present position stays included, so it should start at a real
    // point of the set.
    SetMinMax(Vector3::Min(Min(), point), Vector3::Max(Max(), point));
}

void Bounds::Encapsulate(const Bounds& other) {
    // Two opposite corners are enough, because min and max work on each axis separately.
    Encapsulate(other.center - other.extents);
    Encapsulate(other.center + other.extents);
}

bool Bounds::Contains(Vector3 p) const {
    Vector3 lo = Min();
    Vector3 hi = Max();
    // Points on the faces count as inside.
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

bool Bounds::Intersects(const Bounds& o) const {
    Vector3 lo = Min();
    Vector3 hi = Max();
    Vector3 olo = o.Min();
    Vector3 ohi = o.Max();
    // Boxes meet when their ranges overlap on all three axes; merely touching counts.
    return lo.x <= ohi.x && hi.x >= olo.x && lo.y <= ohi.y && hi.y >= olo.y && lo.z <= ohi.z && hi.z >= olo.z;
}

// --- Comparisons and printing ----------------------------------------------------------------

bool ApproxEqual(Vector3 a, Vector3 b, float tolerance) {
    // The tolerance applies per axis, not to the distance: with 0.1, points off by 0.1 on every
    // axis, about 0.17 apart, still match.
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}

bool ApproxEqual(Vector2 a, Vector2 b, float tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
}

bool SameRotation(Quaternion a, Quaternion b, float toleranceDegrees) {
    // q and -q compare as the same, and differences that Angle snaps to 0 pass even with a
    // tolerance of 0.
    return Quaternion::Angle(a, b) <= toleranceDegrees;
}

std::ostream& operator<<(std::ostream& os, Vector2 v) { return os << "(" << v.x << ", " << v.y << ")"; }
std::ostream& operator<<(std::ostream& os, Vector3 v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
std::ostream& operator<<(std::ostream& os, Vector4 v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
std::ostream& operator<<(std::ostream& os, Quaternion q) {
    return os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}
std::ostream& operator<<(std::ostream& os, Color c) {
    return os << "RGBA(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
std::ostream& operator<<(std::ostream& os, const Bounds& b) {
    // Prints half sizes: a box 4 wide shows 2.
    return os << "Center: " << b.center << ", Extents: " << b.extents;
}
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(x:" << r.x << ", y:" << r.y << ", width:" << r.width << ", height:" << r.height << ")";
}

}  // namespace engine
