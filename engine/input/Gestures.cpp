/*
 * Reduces a set of fingers to a centre, a turn and a scale by comparing current with previous
 * positions. Turn and scale measure each frame about its own centre, so dragging all fingers
 * together gives neither.
 */
#include "engine/input/Gestures.h"

#include <cmath>
#include <numbers>

namespace engine::Gestures {

namespace {

template <typename Read>
std::optional<Vector2> Mean(std::span<const Finger> fingers, Read read) {
    if (fingers.empty()) {
        return std::nullopt;
    }
    Vector2 sum = Vector2::Zero();
    for (const Finger& finger : fingers) {
        sum += read(finger);
    }
    return sum / static_cast<float>(fingers.size());
}

// Divides by the finger count, so callers must rule out an empty set first.
template <typename Read>
float Spread(std::span<const Finger> fingers, Vector2 center, Read read) {
    float sum = 0.0f;
    for (const Finger& finger : fingers) {
        sum += (read(finger) - center).Magnitude();
    }
    return sum / static_cast<float>(fingers.size());
}

Vector2 Now(const Finger& finger) {
    return finger.Position;
}

Vector2 Before(const Finger& finger) {
    return finger.PreviousPosition;
}

}  // namespace

std::optional<Vector2> ScreenCenter(std::span<const Finger> fingers) {
    return Mean(fingers, Now);
}

std::optional<Vector2> LastScreenCenter(std::span<const Finger> fingers) {
    return Mean(fingers, Before);
}

float TwistDegrees(std::span<const Finger> fingers) {
    if (fingers.size() < 2) {
        return 0.0f;
    }
    const Vector2 center = *ScreenCenter(fingers);
    const Vector2 lastCenter = *LastScreenCenter(fingers);
    constexpr float Pi = std::numbers::pi_v<float>;
    float sum = 0.0f;
    for (const Finger& finger : fingers) {
        const Vector2 now = finger.Position - center;
        const Vector2 before = finger.PreviousPosition - lastCenter;
        if (now.SqrMagnitude() < 1e-12f || before.SqrMagnitude() < 1e-12f) {
            continue;
        }
        // Counter-clockwise (screen y up) is the positive angle of atan2; the result counts
        // clockwise.
        float turn = std::atan2(before.y, before.x) - std::atan2(now.y, now.x);
        // Takes the short way round where atan2 jumps: from 170 to -170 degrees the difference is
        // 340, which becomes -20, a small counter-clockwise turn. Each angle lies within half a
        // turn of zero, so one correction is enough.
        if (turn > Pi) {
            turn -= 2.0f * Pi;
        } else if (turn < -Pi) {
            turn += 2.0f * Pi;
        }
        sum += turn;
    }
    // A skipped finger still counts in the divisor: turns of 30 and 30 degrees with a third finger
    // on the centre give 20.
    return sum / static_cast<float>(fingers.size()) * (180.0f / Pi);
}

float PinchScale(std::span<const Finger> fingers) {
    if (fingers.size() < 2) {
        return 1.0f;
    }
    const float before = Spread(fingers, *LastScreenCenter(fingers), Before);
    if (!(before > 0.0f)) {
        return 1.0f;
    }
    // Fingers at x = 0 and 100 have a mean distance of 50 from their centre; moved to -50 and 150
    // it is 100, giving a scale of 2.
    return Spread(fingers, *ScreenCenter(fingers), Now) / before;
}

}  // namespace engine::Gestures
