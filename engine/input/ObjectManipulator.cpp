/*
 * Drags an object by a remembered offset from the grab point. BeginManipulation stores the pointer
 * kind and the offset, UpdateManipulation turns each new grab point into a target and takes one
 * step towards it, and Update takes further steps while the target is not reached. The stored
 * pointer kind doubles as the flag for a running drag, and both callers of MoveTowardsTarget check
 * it first because that method dereferences it. EndManipulation only clears it, so the object
 * stays where it is, even short of the target.
 */
#include "engine/input/ObjectManipulator.h"

#include "engine/base/Time.h"
#include "engine/input/ConstraintManager.h"
#include "engine/input/ManipulationPointers.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The kind does not say which hand is meant, so grabs and hand rays are refused only when both
// hands are AlwaysOff.
bool Allowed(ManipulationPointerKind pointer) {
    switch (pointer) {
        case ManipulationPointerKind::Grab:
            return ManipulationPointers::GrabPointerBehavior(Handedness::Left) != PointerBehavior::AlwaysOff ||
                   ManipulationPointers::GrabPointerBehavior(Handedness::Right) != PointerBehavior::AlwaysOff;
        case ManipulationPointerKind::HandRay:
            return ManipulationPointers::HandRayPointerBehavior(Handedness::Left) != PointerBehavior::AlwaysOff ||
                   ManipulationPointers::HandRayPointerBehavior(Handedness::Right) != PointerBehavior::AlwaysOff;
        case ManipulationPointerKind::Gaze:
            return ManipulationPointers::GazePointerBehavior() != PointerBehavior::AlwaysOff;
    }
    return false;
}

}  // namespace

void ObjectManipulator::SetSmoothing(float nearSeconds, float farSeconds) {
    // A negative or NaN time becomes 0, which MoveTowardsTarget treats as an instant move.
    _nearSmoothing = std::max(0.0f, nearSeconds);
    _farSmoothing = std::max(0.0f, farSeconds);
}

bool ObjectManipulator::BeginManipulation(ManipulationPointerKind pointer, Vector3 grabPoint) {
    if (!Allowed(pointer)) {
        return false;
    }
    _pointer = pointer;
    // Without this offset the object's origin would jump onto the grab point. An object at x = 5
    // grabbed at x = 4 keeps 1, so a grab point at 6 gives a target of 7.
    _grabOffset = GetTransform().Position() - grabPoint;
    _target = GetTransform().Position();
    return true;
}

void ObjectManipulator::UpdateManipulation(Vector3 grabPoint) {
    if (!_pointer) {
        return;
    }
    _target = grabPoint + _grabOffset;
    MoveTowardsTarget(Time::DeltaTime());
}

void ObjectManipulator::EndManipulation() {
    _pointer.reset();
}

void ObjectManipulator::Update() {
    if (_pointer && GetTransform().Position() != _target) {
        MoveTowardsTarget(Time::DeltaTime());
    }
}

void ObjectManipulator::MoveTowardsTarget(float deltaSeconds) {
    const float smoothing =
        *_pointer == ManipulationPointerKind::Grab ? _nearSmoothing : _farSmoothing;
    Transform& transform = GetTransform();
    if (smoothing <= 0.0f) {
        transform.SetPosition(_target);
    } else {
        // Closes 1 - e^-1 of the gap per `smoothing` seconds, whatever the frame rate.
        const float t = 1.0f - std::exp(-std::max(0.0f, deltaSeconds) / smoothing);
        // With 0.1 s of smoothing, a 0.1 s step gives t = 0.63 and a zero step gives t = 0, which
        // leaves the object in place.
        transform.SetPosition(Vector3::Lerp(transform.Position(), _target, t));
    }
    if (Handle<ConstraintManager> constraints = GetComponent<ConstraintManager>()) {
        constraints->ApplyConstraints();
    }
}

}  // namespace engine
