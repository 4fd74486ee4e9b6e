#pragma once
// What a set of fingers did since the previous frame: where their centre is, how far they turned
// about it and how much they spread apart. Pure functions of the fingers' Position and
// PreviousPosition (the input hub's snapshot), so every reader of a frame gets the same answers.
// A finger that began this frame has PreviousPosition = Position: it joins the gesture without
// moving it.

#include "engine/input/Finger.h"

#include <optional>
#include <span>

namespace engine::Gestures {

// The mean position of the fingers now; empty for no fingers.
[[nodiscard]] std::optional<Vector2> ScreenCenter(std::span<const Finger> fingers);
// The mean of their previous positions; empty for no fingers.
[[nodiscard]] std::optional<Vector2> LastScreenCenter(std::span<const Finger> fingers);

// Degrees the fingers turned about their centre since the previous frame, clockwise on the screen
// positive (a flat sticker seen from above turns the same way about its own forward axis, which
// points away from the viewer). The mean over the fingers of each one's turn; 0 for fewer than
// two fingers, and a finger that sits on the centre adds nothing.
[[nodiscard]] float TwistDegrees(std::span<const Finger> fingers);

// Their mean distance from the centre now over the same in the previous frame: above 1 when
// they spread, below when they pinch. Exactly 1 for fewer than two fingers or when the previous
// spread was zero.
[[nodiscard]] float PinchScale(std::span<const Finger> fingers);

}  // namespace engine::Gestures
