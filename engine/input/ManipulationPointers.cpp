/*
 * Keeps one pointer setting for the gaze and a left/right pair each for hand rays and grabs, in
 * globals that last as long as the process. The setters write them, the getters read them back,
 * and a value stays in force until it is set again or Reset runs. Nothing here locks, so all calls
 * belong on one thread.
 */
#include "engine/input/ManipulationPointers.h"

namespace engine {

namespace {

struct PerHand {
    PointerBehavior left = PointerBehavior::Default;
    PointerBehavior right = PointerBehavior::Default;

    void Set(PointerBehavior behavior, Handedness hand) {
        if (hand == Handedness::Left || hand == Handedness::Any) {
            left = behavior;
        }
        if (hand == Handedness::Right || hand == Handedness::Any) {
            right = behavior;
        }
    }
    [[nodiscard]] PointerBehavior Get(Handedness hand) const {
        switch (hand) {
            case Handedness::Left:
                return left;
            case Handedness::Right:
                return right;
            case Handedness::Any:
                // One answer cannot describe two hands that differ: left AlwaysOff with right
                // AlwaysOn gives Default. Ask for each hand separately to learn whether one is
                // switched off.
                return left == right ? left : PointerBehavior::Default;
            case Handedness::None:
                break;
        }
        return PointerBehavior::Default;
    }
};

PointerBehavior g_gaze = PointerBehavior::Default;
PerHand g_handRay;
PerHand g_grab;

}  // namespace

void ManipulationPointers::SetGazePointerBehavior(PointerBehavior behavior) {
    g_gaze = behavior;
}

void ManipulationPointers::SetHandRayPointerBehavior(PointerBehavior behavior, Handedness hand) {
    g_handRay.Set(behavior, hand);
}

void ManipulationPointers::SetGrabPointerBehavior(PointerBehavior behavior, Handedness hand) {
    g_grab.Set(behavior, hand);
}

PointerBehavior ManipulationPointers::GazePointerBehavior() {
    return g_gaze;
}

PointerBehavior ManipulationPointers::HandRayPointerBehavior(Handedness hand) {
    return g_handRay.Get(hand);
}

PointerBehavior ManipulationPointers::GrabPointerBehavior(Handedness hand) {
    return g_grab.Get(hand);
}

void ManipulationPointers::Reset() {
    g_gaze = PointerBehavior::Default;
    g_handRay = {};
    g_grab = {};
}

}  // namespace engine
