#pragma once
// A clip: key-framed curves on properties of an object and its descendants, and events at clip
// times. Made by code or read from JSON with its controller (AnimatorController.h). Immutable
// once built; shared between the animators that play it.

#include "engine/animation/AnimationCurve.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// What a curve drives on its target object. Transform values are local; colour is the colour of
// the object's UI graphic, else of its sprite or text renderer; Alpha is its CanvasGroup's alpha;
// Active is the object's own active flag (on while the value is at least 0.5).
enum class AnimatedProperty {
    // The transform's x, y, z triples come first, in this order (the animator counts on it).
    LocalPositionX,
    LocalPositionY,
    LocalPositionZ,
    LocalEulerX,
    LocalEulerY,
    LocalEulerZ,
    LocalScaleX,
    LocalScaleY,
    LocalScaleZ,
    ColorR,
    ColorG,
    ColorB,
    ColorA,
    Alpha,
    Active,
};

// The JSON names: "localPosition.x", "localEulerAngles.y", "localScale.z", "color.a", "alpha",
// "active". False when `name` is none of them.
[[nodiscard]] bool ParseAnimatedProperty(std::string_view name, AnimatedProperty& out);
[[nodiscard]] std::string_view ToString(AnimatedProperty property);

struct CurveBinding {
    // Below the animator's object: "" is the object itself, "Child/Grandchild" a descendant.
    std::string Path;
    AnimatedProperty Property = AnimatedProperty::LocalPositionX;
    AnimationCurve Curve;
};

// Calls the method registered under `Function` (AnimationEventMethods) on the components of the
// animator's object, with the parameters.
struct AnimationEvent {
    float Time = 0.0f;  // seconds into the clip
    std::string Function;
    std::string StringParameter;
    float FloatParameter = 0.0f;
    int IntParameter = 0;
    // The clip that raised it (set when raised).
    std::string Clip;
};

struct AnimationClip {
    std::string Name;
    // Seconds; the pose holds at Length after a clip that does not loop.
    float Length = 0.0f;
    bool Loop = false;
    std::vector<CurveBinding> Curves;
    // Sorted by time.
    std::vector<AnimationEvent> Events;
};

}  // namespace engine
