#pragma once
// Plays an AnimatorController on its object: the current state's clip drives properties of the
// object and its descendants, and its events call methods on the object's components. The
// AnimatorManager advances every enabled animator once a frame (see there for the phase); each
// step, in order:
//   1. the first transition that can fire does (any-state transitions first; one never re-enters
//      the state it would leave), consuming the triggers its conditions used; the new state
//      starts at time 0; at most one transition a step;
//   2. the state's time advances by the frame's delta times its speed and the animator's speed;
//      events whose times lie in the part of the clip just played are raised in time order (an
//      event at 0 with the state's first step);
//   3. the clip's curves are applied at the new time (a looping clip wraps; one that does not
//      loop holds its last pose).
// Under the fixed-delta runtime the same inputs give the same poses and events, frame for frame.
//
// Parameters persist; a trigger stays set until a transition consumes it (or ResetTrigger). An
// unknown parameter name logs a warning and changes nothing.
//
// Switching the animator (or its object) off stops it where it is: properties keep the values
// last applied and no events are raised. Unless `KeepStateOnDisable`, it also forgets its state
// and parameters, so that switching it on again starts the default state afresh; a trigger set
// right after switching it on is kept.

#include "engine/animation/AnimatorController.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Animator final : public Component {
public:
    [[nodiscard]] const std::shared_ptr<const AnimatorController>& Controller() const {
        return _controller;
    }
    // Starts over with the controller's parameters and default state at the next step.
    void SetController(std::shared_ptr<const AnimatorController> controller);

    [[nodiscard]] float Speed() const { return _speed; }
    void SetSpeed(float speed) { _speed = speed; }
    [[nodiscard]] bool KeepStateOnDisable() const { return _keepStateOnDisable; }
    void SetKeepStateOnDisable(bool keep) { _keepStateOnDisable = keep; }

    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    void SetBool(std::string_view name, bool value);
    void SetFloat(std::string_view name, float value);
    void SetInteger(std::string_view name, int value);
    [[nodiscard]] bool GetBool(std::string_view name) const;
    [[nodiscard]] float GetFloat(std::string_view name) const;
    [[nodiscard]] int GetInteger(std::string_view name) const;
    // Whether a trigger is set and not yet consumed.
    [[nodiscard]] bool IsTriggerSet(std::string_view name) const;

    // Jumps to a state at once (its pose is applied at the next step, from `normalizedTime`).
    // An unknown state logs a warning.
    void Play(std::string_view state, float normalizedTime = 0.0f);

    // The current state; empty before the first step and after a reset.
    [[nodiscard]] std::string CurrentStateName() const;
    // Seconds played in the current state.
    [[nodiscard]] float StateTime() const { return _time; }
    // Seconds played / clip length; 1 for a state without a clip (or with a zero-length one)
    // once entered.
    [[nodiscard]] float NormalizedTime() const;

    // One step of `deltaSeconds` (what the AnimatorManager does each frame).
    void Advance(float deltaSeconds);

    // Enabled animators on active objects, in the order they were enabled.
    [[nodiscard]] static const std::vector<Animator*>& ActiveAnimators();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct Target {
        Handle<GameObject> object;
        bool resolved = false;
    };

    void ResetState();
    void Enter(int state, float time);
    [[nodiscard]] int FindParameter(std::string_view name, const char* operation) const;
    [[nodiscard]] bool ConditionsHold(const AnimatorTransition& transition) const;
    [[nodiscard]] bool TryTransitions(bool anyState);
    void RaiseEvents(const AnimationClip& clip, float from, float to);
    void Apply(const AnimationClip& clip, float time);
    GameObject* TargetOf(const AnimationClip& clip, size_t binding);

    std::shared_ptr<const AnimatorController> _controller;
    std::vector<float> _values;  // per controller parameter
    int _state = -1;
    float _time = 0.0f;
    bool _freshState = false;  // the state's first step raises events at its time 0
    float _speed = 1.0f;
    bool _keepStateOnDisable = false;
    // Targets of the current clip's curves, resolved on first use.
    const AnimationClip* _targetsClip = nullptr;
    std::vector<Target> _targets;
    bool _warnedSelfActive = false;
};

}  // namespace engine
