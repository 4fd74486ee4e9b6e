#pragma once
// One finger on the screen as the input hub reports it for a frame, and the raw touch and keyboard
// events a source hands the hub. Positions are screen pixels, origin bottom-left.

#include "engine/base/math.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// The mouse button plays a finger with this id; touches are 0 and up.
inline constexpr int MouseFingerId = -1;

enum class TouchPhase {
    Began,       // touched down this frame
    Moved,       // down, and moved since the previous frame
    Stationary,  // down, and did not move
    Ended,       // lifted this frame; gone from the next snapshot
    Canceled,    // taken away by the system this frame (no tap); gone from the next snapshot
};

[[nodiscard]] std::string_view ToString(TouchPhase phase);

struct Finger {
    int Id = 0;
    TouchPhase Phase = TouchPhase::Began;
    Vector2 Position;
    // Where it was in the previous snapshot; the touch-down point in the frame it began.
    Vector2 PreviousPosition;
    // Position - PreviousPosition.
    Vector2 Delta;
    Vector2 StartPosition;
    // Whether a UI element that takes pointer hits lay under the touch-down point (as the UI
    // stood in the frame it began). Gestures and AR taps ignore such fingers.
    bool StartedOverUi = false;
    bool IsMouse = false;
    // Time::frameCount() and Time::time() of the frame it began.
    int64_t BeganFrame = 0;
    double BeganTime = 0.0;

    // Down in this frame's snapshot (not ended or canceled).
    [[nodiscard]] bool IsDown() const {
        return Phase != TouchPhase::Ended && Phase != TouchPhase::Canceled;
    }
};

enum class TouchAction { Down, Move, Up, Cancel };

// What a touch source reports, in the order it happened. The mouse: `IsMouse` with id
// MouseFingerId; Down and Up are its button, a Move without the button down is hovering.
struct TouchEvent {
    int Id = 0;
    TouchAction Action = TouchAction::Down;
    Vector2 Position;
    bool IsMouse = false;
};

// Typing, as a keyboard (a phone's soft keyboard, a window's keys, a script) reports it: text to
// insert (UTF-8, one or more characters), a backspace, or the keyboard's done/return key.
enum class TextAction { Insert, Backspace, Submit };

struct TextEvent {
    TextAction Action = TextAction::Insert;
    // The inserted text; empty for the other actions.
    std::string Text;

    friend bool operator==(const TextEvent&, const TextEvent&) = default;
};

}  // namespace engine
