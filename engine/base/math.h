#pragma once
// The engine's math types and the conventions the module's geometry relies on:
//   - left-handed space: +X right, +Y up, +Z forward; metres;
//   - quaternions are (x, y, z, w); a positive rotation about an axis turns clockwise when
//     looking along the axis from its positive end: +90 about Y turns forward into right, +90
//     about X turns forward into down and up into forward, +90 about Z turns up into left;
//   - Euler angles are degrees applied Z, then X, then Y (q = Y * X * Z); read back in [0, 360);
//   - matrices are column-major (GL order), acting on column vectors: v' = M * v;
//   - screen pixels have their origin at the bottom-left.
// Plain value types with inline arithmetic; the heavier operations live in math.cpp over GLM.

#include <cmath>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <string>

namespace engine {

namespace Mathf {
inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
inline constexpr float Epsilon = std::numeric_limits<float>::epsilon();
inline constexpr float Infinity = std::numeric_limits<float>::infinity();

[[nodiscard]] inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
[[nodiscard]] inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
[[nodiscard]] inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
// Interpolates with t clamped to [0, 1].
[[nodiscard]] inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
[[nodiscard]] inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// Where v lies between a and b, clamped to [0, 1]; 0 when a == b.
[[nodiscard]] inline float InverseLerp(float a, float b, float v) {
    return a != b ? Clamp01((v - a) / (b - a)) : 0.0f;
}
// True when a and b differ by less than a small relative tolerance.
[[nodiscard]] bool Approximately(float a, float b);
// t wrapped into [0, length).
[[nodiscard]] float Repeat(float t, float length);
// Shortest signed difference between two angles in degrees, in (-180, 180].
[[nodiscard]] float DeltaAngle(float current, float target);
[[nodiscard]] float MoveTowards(float current, float target, float maxDelta);
[[nodiscard]] float SmoothStep(float from, float to, float t);
// Rounds halves to the nearest even integer.
[[nodiscard]] int RoundToInt(float v);
[[nodiscard]] inline float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }
}  // namespace Mathf

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    static constexpr Vector2 Zero() { return {0, 0}; }
    static constexpr Vector2 One() { return {1, 1}; }
    static constexpr Vector2 Up() { return {0, 1}; }
    static constexpr Vector2 Right() { return {1, 0}; }

    [[nodiscard]] float SqrMagnitude() const { return x * x + y * y; }
    [[nodiscard]] float Magnitude() const { return std::sqrt(SqrMagnitude()); }
    [[nodiscard]] Vector2 Normalized() const;

    [[nodiscard]] static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    [[nodiscard]] static float Distance(Vector2 a, Vector2 b);
    [[nodiscard]] static Vector2 Lerp(Vector2 a, Vector2 b, float t);
    [[nodiscard]] static Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }

    constexpr Vector2& operator+=(Vector2 o) { x += o.x; y += o.y; return *this; }
    constexpr Vector2& operator-=(Vector2 o) { x -= o.x; y -= o.y; return *this; }
    constexpr Vector2& operator*=(float s) { x *= s; y *= s; return *this; }
    constexpr Vector2& operator/=(float s) { x /= s; y /= s; return *this; }
    friend constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vector2 operator-(Vector2 a) { return {-a.x, -a.y}; }
    friend constexpr Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
    friend constexpr Vector2 operator*(float s, Vector2 a) { return {a.x * s, a.y * s}; }
    friend constexpr Vector2 operator/(Vector2 a, float s) { return {a.x / s, a.y / s}; }
    friend constexpr bool operator==(Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; }
};

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vector3(Vector2 v, float z_ = 0.0f) : x(v.x), y(v.y), z(z_) {}

    static constexpr Vector3 Zero() { return {0, 0, 0}; }
    static constexpr Vector3 One() { return {1, 1, 1}; }
    static constexpr Vector3 Up() { return {0, 1, 0}; }
    static constexpr Vector3 Down() { return {0, -1, 0}; }
    static constexpr Vector3 Right() { return {1, 0, 0}; }
    static constexpr Vector3 Left() { return {-1, 0, 0}; }
    static constexpr Vector3 Forward() { return {0, 0, 1}; }
    static constexpr Vector3 Back() { return {0, 0, -1}; }

    [[nodiscard]] float SqrMagnitude() const { return x * x + y * y + z * z; }
    [[nodiscard]] float Magnitude() const { return std::sqrt(SqrMagnitude()); }
    // Unit vector in the same direction; zero for (near) zero vectors.
    [[nodiscard]] Vector3 Normalized() const;
    [[nodiscard]] constexpr Vector2 XY() const { return {x, y}; }
    [[nodiscard]] float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    [[nodiscard]] float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    [[nodiscard]] static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // The ordinary component formula; in left-handed space Cross(up, forward) == right.
    [[nodiscard]] static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    [[nodiscard]] static float Distance(Vector3 a, Vector3 b) { return (a - b).Magnitude(); }
    [[nodiscard]] static Vector3 Lerp(Vector3 a, Vector3 b, float t);
    [[nodiscard]] static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
    [[nodiscard]] static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    [[nodiscard]] static Vector3 Min(Vector3 a, Vector3 b);
    [[nodiscard]] static Vector3 Max(Vector3 a, Vector3 b);
    // Unsigned angle in degrees, in [0, 180].
    [[nodiscard]] static float Angle(Vector3 from, Vector3 to);
    // Angle in degrees from `from` to `to`, signed by the rotation's sense about `axis`.
    [[nodiscard]] static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis);
    [[nodiscard]] static Vector3 Project(Vector3 v, Vector3 onNormal);
    [[nodiscard]] static Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal);
    [[nodiscard]] static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistance);
    [[nodiscard]] static Vector3 ClampMagnitude(Vector3 v, float maxLength);

    constexpr Vector3& operator+=(Vector3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr Vector3& operator-=(Vector3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    constexpr Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr Vector3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    friend constexpr Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
    friend constexpr Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vector3 operator*(float s, Vector3 a) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vector3 operator/(Vector3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
    friend constexpr bool operator==(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
};

struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vector4(Vector3 v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    [[nodiscard]] constexpr Vector3 XYZ() const { return {x, y, z}; }
    friend constexpr bool operator==(Vector4 a, Vector4 b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
};

struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quaternion Identity() { return {0, 0, 0, 1}; }

    // Rotation from Euler degrees: Z first, then X, then Y.
    [[nodiscard]] static Quaternion Euler(float xDegrees, float yDegrees, float zDegrees);
    [[nodiscard]] static Quaternion Euler(Vector3 degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
    // Euler degrees of this rotation, each in [0, 360). At x = 90 or 270 (gimbal lock) z reads 0.
    [[nodiscard]] Vector3 EulerAngles() const;

    [[nodiscard]] static Quaternion AngleAxis(float degrees, Vector3 axis);
    // Rotation whose forward (+Z) is `forward` and whose up is as close to `up` as possible.
    // A zero forward gives identity; an up parallel to forward falls back to the shortest turn
    // from +Z.
    [[nodiscard]] static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::Up());
    // Shortest rotation taking direction `from` to direction `to`; opposite directions turn
    // 180 degrees about an axis perpendicular to `from`.
    [[nodiscard]] static Quaternion FromToRotation(Vector3 from, Vector3 to);
    // Angle in degrees between two rotations, in [0, 180].
    [[nodiscard]] static float Angle(Quaternion a, Quaternion b);
    [[nodiscard]] static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    [[nodiscard]] static Quaternion Inverse(Quaternion q);
    [[nodiscard]] static Quaternion Normalize(Quaternion q);
    [[nodiscard]] static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    // Normalised linear interpolation along the shorter arc; t clamped to [0, 1].
    [[nodiscard]] static Quaternion Lerp(Quaternion a, Quaternion b, float t);
    [[nodiscard]] static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegrees);
    [[nodiscard]] Quaternion Normalized() const { return Normalize(*this); }

    // Composition: (a * b) applies b first, then a.
    friend Quaternion operator*(Quaternion a, Quaternion b);
    friend Vector3 operator*(Quaternion q, Vector3 v);
    friend constexpr bool operator==(Quaternion a, Quaternion b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
};

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    static constexpr Color Red() { return {1, 0, 0, 1}; }
    static constexpr Color Green() { return {0, 1, 0, 1}; }
    static constexpr Color Blue() { return {0, 0, 1, 1}; }
    static constexpr Color Yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }

    [[nodiscard]] static Color Lerp(Color a, Color b, float t);
    // From 8-bit channels.
    [[nodiscard]] static constexpr Color FromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }
    // "#RRGGBB" or "#RRGGBBAA" (the '#' optional); false when the text is not such a colour.
    [[nodiscard]] static bool TryParseHex(const std::string& text, Color& out);
    [[nodiscard]] constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }

    friend constexpr Color operator*(Color c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }
    friend constexpr Color operator*(Color c, Color d) { return {c.r * d.r, c.g * d.g, c.b * d.b, c.a * d.a}; }
    friend constexpr Color operator+(Color c, Color d) { return {c.r + d.r, c.g + d.g, c.b + d.b, c.a + d.a}; }
    friend constexpr bool operator==(Color c, Color d) {
        return c.r == d.r && c.g == d.g && c.b == d.b && c.a == d.a;
    }
};

// 4x4 matrix, column-major: element (row, column) is m[column * 4 + row].
struct Matrix4x4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4x4 Identity() { return {}; }
    [[nodiscard]] static Matrix4x4 Translate(Vector3 t);
    [[nodiscard]] static Matrix4x4 Rotate(Quaternion q);
    [[nodiscard]] static Matrix4x4 Scale(Vector3 s);
    // Translation * rotation * scale.
    [[nodiscard]] static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
    // Perspective projection for a view space that looks along +Z (left-handed), mapping depth
    // near..far to GL clip space -1..1. `fovYDegrees` is the vertical field of view.
    [[nodiscard]] static Matrix4x4 Perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane);
    // Orthographic projection for a +Z-looking view space, depth near..far to -1..1.
    [[nodiscard]] static Matrix4x4 Ortho(float left, float right, float bottom, float top, float nearPlane, float farPlane);

    [[nodiscard]] float operator()(int row, int column) const { return m[column * 4 + row]; }
    [[nodiscard]] float& operator()(int row, int column) { return m[column * 4 + row]; }
    [[nodiscard]] Vector4 GetColumn(int column) const;
    [[nodiscard]] Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }

    [[nodiscard]] Matrix4x4 Inverse() const;
    [[nodiscard]] Matrix4x4 Transpose() const;
    // Full projective transform (divides by w).
    [[nodiscard]] Vector3 MultiplyPoint(Vector3 p) const;
    // Affine transform (ignores the projective row).
    [[nodiscard]] Vector3 MultiplyPoint3x4(Vector3 p) const;
    // Direction transform (no translation).
    [[nodiscard]] Vector3 MultiplyVector(Vector3 v) const;

    friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
    friend Vector4 operator*(const Matrix4x4& a, Vector4 v);
};

struct Ray {
    Vector3 origin;
    Vector3 direction = Vector3::Forward();  // unit length

    Ray() = default;
    Ray(Vector3 origin_, Vector3 direction_)
        : origin(origin_), direction(direction_.Normalized()) {}
    [[nodiscard]] Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Axis-aligned box by centre and half-size.
struct Bounds {
    Vector3 center;
    Vector3 extents;

    Bounds() = default;
    Bounds(Vector3 center_, Vector3 size) : center(center_), extents(size * 0.5f) {}

    [[nodiscard]] Vector3 Size() const { return extents * 2.0f; }
    [[nodiscard]] Vector3 Min() const { return center - extents; }
    [[nodiscard]] Vector3 Max() const { return center + extents; }
    void SetMinMax(Vector3 min, Vector3 max);
    void Encapsulate(Vector3 point);
    void Encapsulate(const Bounds& other);
    [[nodiscard]] bool Contains(Vector3 point) const;
    [[nodiscard]] bool Intersects(const Bounds& other) const;
    friend bool operator==(const Bounds& a, const Bounds& b) { return a.center == b.center && a.extents == b.extents; }
};

// Rectangle by its minimum corner and size (screen: bottom-left origin).
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
    [[nodiscard]] constexpr float XMin() const { return x; }
    [[nodiscard]] constexpr float YMin() const { return y; }
    [[nodiscard]] constexpr float XMax() const { return x + width; }
    [[nodiscard]] constexpr float YMax() const { return y + height; }
    [[nodiscard]] constexpr Vector2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    [[nodiscard]] constexpr Vector2 Size() const { return {width, height}; }
    [[nodiscard]] constexpr bool Contains(Vector2 p) const {
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
    [[nodiscard]] constexpr bool Overlaps(const Rect& o) const {
        return o.XMax() > XMin() && o.XMin() < XMax() && o.YMax() > YMin() && o.YMin() < YMax();
    }
    friend constexpr bool operator==(const Rect& a, const Rect& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
};

// Approximate comparisons for tests and geometry code.
[[nodiscard]] bool ApproxEqual(Vector3 a, Vector3 b, float tolerance = 1e-4f);
[[nodiscard]] bool ApproxEqual(Vector2 a, Vector2 b, float tolerance = 1e-4f);
// True when both quaternions describe the same rotation (q and -q are equal).
[[nodiscard]] bool SameRotation(Quaternion a, Quaternion b, float toleranceDegrees = 1e-2f);

std::ostream& operator<<(std::ostream& os, Vector2 v);
std::ostream& operator<<(std::ostream& os, Vector3 v);
std::ostream& operator<<(std::ostream& os, Vector4 v);
std::ostream& operator<<(std::ostream& os, Quaternion q);
std::ostream& operator<<(std::ostream& os, Color c);
std::ostream& operator<<(std::ostream& os, const Bounds& b);
std::ostream& operator<<(std::ostream& os, const Rect& r);

}  // namespace engine
