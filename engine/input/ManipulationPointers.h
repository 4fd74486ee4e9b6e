#pragma once
// The switches of the 3D manipulation toolkit's pointers: the gaze pointer, and per hand the
// hand-ray and grab pointers. A behaviour is Default (the toolkit decides), AlwaysOn or AlwaysOff;
// the manipulation handlers ask IsEnabled before they act on a pointer. Process-wide, like the
// pointers themselves. Main thread.

#include <string_view>

namespace engine {

enum class PointerBehavior { Default, AlwaysOn, AlwaysOff };
enum class Handedness { None, Left, Right, Any };

class ManipulationPointers {
public:
    static void SetGazePointerBehavior(PointerBehavior behavior);
    // Any sets both hands; None changes nothing.
    static void SetHandRayPointerBehavior(PointerBehavior behavior, Handedness hand = Handedness::Any);
    static void SetGrabPointerBehavior(PointerBehavior behavior, Handedness hand = Handedness::Any);

    [[nodiscard]] static PointerBehavior GazePointerBehavior();
    // Left or Right; Any answers for the left hand when both agree, else Default.
    [[nodiscard]] static PointerBehavior HandRayPointerBehavior(Handedness hand);
    [[nodiscard]] static PointerBehavior GrabPointerBehavior(Handedness hand);

    // Everything back to Default (a new scene, tests).
    static void Reset();
};

}  // namespace engine
