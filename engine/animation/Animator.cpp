/*
 * Plays an AnimatorController's state machine on an object and its descendants. Advance does one
 * step: it enters the default state if none is current, takes at most one transition, adds the
 * scaled time, raises the events passed and then writes the clip's curves to their targets.
 * Parameters live as floats in _values, one slot per controller parameter in the same order; the
 * setters fill them, ConditionsHold reads them and TryTransitions clears the triggers it used.
 * ResetState has to follow every change of controller, since slots, state index and cached targets
 * all belong to the old one.
 */
#include "engine/animation/Animator.h"

#include "engine/animation/AnimationEventMethods.h"
#include "engine/base/log.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

const Logger AnimatorLog("Animator");

// Loops a clip's events may go round in one step before the rest are skipped (a huge delta on
// a short looping clip).
constexpr int MaxLoopsPerStep = 16;

// Plain pointers that own nothing, in the order the animators were enabled; an animator has to
// take itself out before it goes away.
std::vector<Animator*>& Active() {
    static std::vector<Animator*> animators;
    return animators;
}

void SetVectorComponent(Vector3& v, int axis, float value) {
    (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value;
}

// The transform properties come in x, y, z triples: position, Euler angles, scale.
void ApplyTransformAxis(Transform& t, AnimatedProperty property, float value) {
    // LocalEulerY, for example, has index 4: 4 / 3 = 1 picks the Euler angles and 4 % 3 = 1 picks
    // y. Reordering the first nine properties would break this.
    const int index =
        static_cast<int>(property) - static_cast<int>(AnimatedProperty::LocalPositionX);
    const int axis = index % 3;
    switch (index / 3) {
        case 0: {
            // The whole vector is read, changed on one axis and written back, so axes without a
            // curve keep what they have.
            Vector3 p = t.LocalPosition();
            SetVectorComponent(p, axis, value);
            t.SetLocalPosition(p);
            break;
        }
        case 1: {
            Vector3 e = t.LocalEulerAngles();
            SetVectorComponent(e, axis, value);
            t.SetLocalEulerAngles(e);
            break;
        }
        default: {
            Vector3 s = t.LocalScale();
            SetVectorComponent(s, axis, value);
            t.SetLocalScale(s);
            break;
        }
    }
}

// Reads the present colour, replaces one channel and writes it back, so separate curves on r, g, b
// and a add up within a step. Only the first kind of component found is coloured; an object with
// none of them is passed over silently.
void ApplyColor(GameObject& object, int channel, float value) {
    auto set = [&](Color c) {
        (channel == 0 ? c.r : channel == 1 ? c.g : channel == 2 ? c.b : c.a) = value;
        return c;
    };
    if (auto graphic = object.GetComponent<Graphic>()) {
        graphic->SetColor(set(graphic->GetColor()));
    } else if (auto sprite = object.GetComponent<SpriteRenderer>()) {
        sprite->SetColor(set(sprite->GetColor()));
    } else if (auto text = object.GetComponent<TextRenderer>()) {
        text->SetColor(set(text->GetColor()));
    }
}

}  // namespace

// Hands out the live list, not a copy: an animator enabled, disabled or destroyed during a walk
// changes the list being walked.
const std::vector<Animator*>& Animator::ActiveAnimators() {
    return Active();
}

// Null is accepted and leaves an animator that Advance skips. With a new controller the parameters
// start from their defaults, and the default state is entered at the next Advance unless Play
// comes first.
void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    _controller = std::move(controller);
    ResetState();
}

// Fills one slot per parameter in the controller's order, which lets an index into Parameters
// serve for _values too. A trigger starts unset whatever its default says, and state -1 means that
// none has been entered.
void Animator::ResetState() {
    _values.clear();
    if (_controller) {
        for (const AnimatorParameter& parameter : _controller->Parameters) {
            _values.push_back(
                parameter.Type == AnimatorParameterType::Trigger ? 0.0f : parameter.DefaultValue);
        }
    }
    _state = -1;
    _time = 0.0f;
    _freshState = false;
    // The target cache is recognised by the clip's address alone, so it must go with the old
    // controller: a later clip could be given the same address.
    _targetsClip = nullptr;
    _targets.clear();
}

void Animator::OnEnable() {
    Active().push_back(this);
}

void Animator::OnDisable() {
    std::erase(Active(), this);
    // Unless state is kept, parameters set before the disabling are lost along with the current
    // state.
    if (!_keepStateOnDisable) {
        ResetState();
    }
}

void Animator::OnDestroy() {
    // Does nothing if OnDisable has already removed the pointer; one left behind would dangle.
    std::erase(Active(), this);
}

// Returns the slot in _values, or -1 after a warning that names the calling operation. Setters
// then do nothing, and getters answer false or 0.
int Animator::FindParameter(std::string_view name, const char* operation) const {
    if (_controller) {
        for (size_t i = 0; i < _controller->Parameters.size(); ++i) {
            if (_controller->Parameters[i].Name == name) {
                return static_cast<int>(i);
            }
        }
    }
    AnimatorLog.Warning("{} on \"{}\": the controller \"{}\" has no parameter \"{}\"", operation,
                        GetGameObject().Name(), _controller ? _controller->Name : "(none)", name);
    return -1;
}

// The trigger stays set until a transition that tests it is taken, ResetTrigger clears it or the
// state is reset.
void Animator::SetTrigger(std::string_view name) {
    if (int i = FindParameter(name, "SetTrigger"); i >= 0) {
        _values[static_cast<size_t>(i)] = 1.0f;
    }
}
void Animator::ResetTrigger(std::string_view name) {
    if (int i = FindParameter(name, "ResetTrigger"); i >= 0) {
        _values[static_cast<size_t>(i)] = 0.0f;
    }
}
void Animator::SetBool(std::string_view name, bool value) {
    if (int i = FindParameter(name, "SetBool"); i >= 0) {
        _values[static_cast<size_t>(i)] = value ? 1.0f : 0.0f;
    }
}
void Animator::SetFloat(std::string_view name, float value) {
    if (int i = FindParameter(name, "SetFloat"); i >= 0) {
        _values[static_cast<size_t>(i)] = value;
    }
}
// Stored as a float, which holds whole numbers exactly up to 16777216.
void Animator::SetInteger(std::string_view name, int value) {
    if (int i = FindParameter(name, "SetInteger"); i >= 0) {
        _values[static_cast<size_t>(i)] = static_cast<float>(value);
    }
}
bool Animator::GetBool(std::string_view name) const {
    const int i = FindParameter(name, "GetBool");
    return i >= 0 && _values[static_cast<size_t>(i)] != 0.0f;
}
float Animator::GetFloat(std::string_view name) const {
    const int i = FindParameter(name, "GetFloat");
    return i >= 0 ? _values[static_cast<size_t>(i)] : 0.0f;
}
int Animator::GetInteger(std::string_view name) const {
    const int i = FindParameter(name, "GetInteger");
    return i >= 0 ? static_cast<int>(std::lround(_values[static_cast<size_t>(i)])) : 0;
}
bool Animator::IsTriggerSet(std::string_view name) const {
    const int i = FindParameter(name, "IsTriggerSet");
    return i >= 0 && _values[static_cast<size_t>(i)] != 0.0f;
}

// Jumps to a state without looking at transitions or conditions; an unknown name leaves the
// current state playing. A normalizedTime of 0.5 in a 4 s clip starts at 2 s, and a state without
// a clip starts at 0.
void Animator::Play(std::string_view state, float normalizedTime) {
    const int index = _controller ? _controller->FindState(state) : -1;
    if (index < 0) {
        AnimatorLog.Warning("Play on \"{}\": the controller \"{}\" has no state \"{}\"",
                            GetGameObject().Name(), _controller ? _controller->Name : "(none)",
                            state);
        return;
    }
    const auto& clip = _controller->States[static_cast<size_t>(index)].Clip;
    Enter(index, clip ? normalizedTime * clip->Length : 0.0f);
}

std::string Animator::CurrentStateName() const {
    if (!_controller || _state < 0) {
        return {};
    }
    return _controller->States[static_cast<size_t>(_state)].Name;
}

float Animator::NormalizedTime() const {
    if (!_controller || _state < 0) {
        return 0.0f;
    }
    const auto& clip = _controller->States[static_cast<size_t>(_state)].Clip;
    // A state with no clip, or one of no length, counts as finished, so a transition out of it
    // with an exit time of 1 or less need not wait.
    if (!clip || clip->Length <= 0.0f) {
        return 1.0f;
    }
    // Not wrapped for looping clips: 5 s into a 2 s loop gives 2.5, two full loops and a half.
    return _time / clip->Length;
}

// Entering the state already playing restarts it at the given time. The fresh mark tells
// RaiseEvents that no step has yet covered the start time.
void Animator::Enter(int state, float time) {
    _state = state;
    _time = time;
    _freshState = true;
}

// All conditions must hold, so a transition without conditions passes at once. Nothing is changed
// here; triggers are cleared only when the transition is really taken.
bool Animator::ConditionsHold(const AnimatorTransition& transition) const {
    for (const AnimatorCondition& condition : transition.Conditions) {
        // The pointer's offset in Parameters is the slot in _values, which relies on each
        // condition naming a parameter of this controller.
        const AnimatorParameter* parameter = _controller->FindParameter(condition.Parameter);
        const size_t index = static_cast<size_t>(parameter - _controller->Parameters.data());
        const float value = _values[index];
        bool holds = false;
        switch (condition.Mode) {
            case ConditionMode::If:
                holds = value != 0.0f;
                break;
            case ConditionMode::IfNot:
                holds = value == 0.0f;
                break;
            case ConditionMode::Greater:
                holds = value > condition.Threshold;
                break;
            case ConditionMode::Less:
                holds = value < condition.Threshold;
                break;
            case ConditionMode::Equals:
                // Both sides are rounded first, so 2.4 equals a threshold of 2.
                holds = std::lround(value) == std::lround(condition.Threshold);
                break;
        }
        if (!holds) {
            return false;
        }
    }
    return true;
}

// Takes the first transition in the controller's order that passes every test, so that order is
// the priority. The flag picks between transitions from any state and those from the current one.
bool Animator::TryTransitions(bool anyState) {
    for (const AnimatorTransition& transition : _controller->Transitions) {
        const bool fromHere =
            anyState ? transition.From == AnimatorTransition::AnyState : transition.From == _state;
        // An any-state transition into the current state is skipped; otherwise a bool that stays
        // true would restart the state at every step.
        if (!fromHere || (anyState && transition.To == _state)) {
            continue;
        }
        // Since normalized time counts loops, an exit time of 0.9 holds back only the first loop;
        // from then on the conditions alone decide.
        if (transition.ExitTime && NormalizedTime() < *transition.ExitTime) {
            continue;
        }
        if (!ConditionsHold(transition)) {
            continue;
        }
        // Only the triggers of the transition taken are used up. One whose transition failed on
        // another condition stays set for a later step.
        for (const AnimatorCondition& condition : transition.Conditions) {
            const AnimatorParameter* parameter = _controller->FindParameter(condition.Parameter);
            if (parameter->Type == AnimatorParameterType::Trigger) {
                _values[static_cast<size_t>(parameter - _controller->Parameters.data())] = 0.0f;
            }
        }
        Enter(transition.To, 0.0f);
        return true;
    }
    return false;
}

void Animator::Advance(float deltaSeconds) {
    if (!_controller || _controller->States.empty()) {
        return;
    }
    Handle<Component> self(this);
    // The default state is entered here, not in SetController, so a Play before the first step is
    // not overridden.
    if (_state < 0) {
        Enter(_controller->DefaultState, 0.0f);
    }
    // Any-state transitions go first, and the state's own are tried only if none was taken. A
    // state entered here is not left again in the same step, but it does receive this step's time.
    if (!TryTransitions(true)) {
        (void)TryTransitions(false);
    }
    const AnimatorState& state = _controller->States[static_cast<size_t>(_state)];
    const float from = _time;
    // Time never runs backwards: a negative product counts as 0. A step of 0.1 s at state speed 2
    // and animator speed 0.5 adds 0.1 s.
    _time += std::max(0.0f, deltaSeconds * state.Speed * _speed);
    // A state without a clip still counts time but raises no events and leaves the pose as it was.
    if (!state.Clip) {
        _freshState = false;
        return;
    }
    // The clip is held: an event may switch the controller or destroy the animator.
    const std::shared_ptr<const AnimationClip> clip = state.Clip;
    // Holding the old controller also keeps its address from being reused, so the pointer
    // comparison after the events is reliable.
    const std::shared_ptr<const AnimatorController> controller = _controller;
    RaiseEvents(*clip, from, _time);
    // The handle is tested first because the other two tests read members of this animator. After
    // a switch of controller, the old clip must not write its pose any more.
    if (!self || !IsActiveAndEnabled() || _controller != controller) {
        return;
    }
    Apply(*clip, _time);
}

void Animator::RaiseEvents(const AnimationClip& clip, float from, float to) {
    if (clip.Events.empty()) {
        _freshState = false;
        return;
    }
    // Later steps leave out their start, because the step before already included it as its end;
    // this keeps an event on the boundary from being sent twice.
    const bool inclusive = _freshState;
    _freshState = false;
    if (to <= from && !inclusive) {
        return;  // no time played (a state at speed 0)
    }
    // The list is complete before the first event is sent, so a receiver that changes the
    // animator's time cannot shift the windows.
    std::vector<AnimationEvent> due;
    auto collect = [&](float start, float end, bool includeStart) {
        for (const AnimationEvent& event : clip.Events) {
            if ((includeStart ? event.Time >= start : event.Time > start) && event.Time <= end) {
                due.push_back(event);
            }
        }
    };
    if (!clip.Loop) {
        // Cut at the clip's end: with Length 1, a step from 0.9 to 1.2 covers events after 0.9 up
        // to 1.0, and the steps after it find nothing.
        collect(from, std::min(to, clip.Length), inclusive);
    } else {
        // Clip-local windows, one per loop gone round.
        double loopStart = std::floor(from / clip.Length) * clip.Length;
        // A step that starts exactly where a loop begins plays that loop's events at 0: the step
        // before ended with the previous loop's end.
        bool includeStart = inclusive || (from == loopStart && loopStart > 0.0);
        // With Length 1, a step from 0.8 to 2.3 gives three windows: after 0.8 up to 1, then 0 to
        // 1, then 0 to 0.3. A step ending exactly at 2 stops before the third loop, whose events
        // at 0 are left to the next step.
        for (int loop = 0; loop < MaxLoopsPerStep && loopStart < to; ++loop) {
            const float start = static_cast<float>(std::max<double>(0.0, from - loopStart));
            const float end = static_cast<float>(std::min<double>(clip.Length, to - loopStart));
            collect(start, end, includeStart);
            loopStart += clip.Length;
            includeStart = true;  // a new loop starts with its events at 0
            from = static_cast<float>(loopStart);
        }
    }
    const std::string clipName = clip.Name;
    Handle<Component> self(this);
    for (const AnimationEvent& event : due) {
        if (!self || !IsActiveAndEnabled()) {
            return;  // an event switched the animator off or destroyed it
        }
        // Zero means that no enabled component here took the event, through a wrong name, a
        // missing registration or a disabled receiver.
        if (AnimationEventMethods::Send(GetGameObject(), event) == 0) {
            AnimatorLog.Error("The event \"{}\" of clip \"{}\" on \"{}\" has no receiver",
                              event.Function, clipName, GetGameObject().Name());
        }
    }
}

// Finds the object a curve drives and remembers it, so the path is searched once and not at every
// step. Null when there is no such object or it has since been destroyed.
GameObject* Animator::TargetOf(const AnimationClip& clip, size_t binding) {
    if (_targetsClip != &clip) {
        _targetsClip = &clip;
        _targets.assign(clip.Curves.size(), Target{});
    }
    Target& target = _targets[binding];
    // The resolved mark also covers failure: a missing path warns once, and a destroyed target is
    // not searched for again until the cache is rebuilt for another clip or after a reset.
    if (!target.object && !target.resolved) {
        target.resolved = true;
        const std::string& path = clip.Curves[binding].Path;
        if (path.empty()) {
            target.object = Handle<GameObject>(&GetGameObject());
        } else if (Transform* found = GetTransform().Find(path)) {
            target.object = Handle<GameObject>(&found->GetGameObject());
        } else {
            AnimatorLog.Warning("Clip \"{}\" on \"{}\": no object \"{}\" below it", clip.Name,
                                GetGameObject().Name(), path);
        }
    }
    return target.object.Get();
}

// Writes the pose for one time. Curves are applied in the clip's order, so of two on the same
// property the later one wins.
void Animator::Apply(const AnimationClip& clip, float time) {
    float at = time;
    if (clip.Loop) {
        // With Length 2, time 5 shows the pose at 1. An exact multiple gives 0, so the loop shows
        // its first pose there and not its last.
        at = std::fmod(time, clip.Length);
    } else {
        at = std::min(time, clip.Length);
    }
    for (size_t i = 0; i < clip.Curves.size(); ++i) {
        GameObject* object = TargetOf(clip, i);
        if (object == nullptr) {
            // A missing target costs only its own curve; the others still play.
            continue;
        }
        const CurveBinding& binding = clip.Curves[i];
        const float value = binding.Curve.Evaluate(at);
        Transform& t = object->GetTransform();
        switch (binding.Property) {
            case AnimatedProperty::LocalPositionX:
            case AnimatedProperty::LocalPositionY:
            case AnimatedProperty::LocalPositionZ:
            case AnimatedProperty::LocalEulerX:
            case AnimatedProperty::LocalEulerY:
            case AnimatedProperty::LocalEulerZ:
            case AnimatedProperty::LocalScaleX:
            case AnimatedProperty::LocalScaleY:
            case AnimatedProperty::LocalScaleZ:
                ApplyTransformAxis(t, binding.Property, value);
                break;
            case AnimatedProperty::ColorR:
            case AnimatedProperty::ColorG:
            case AnimatedProperty::ColorB:
            case AnimatedProperty::ColorA:
                // The distance from ColorR is the channel number, 0 to 3 for r, g, b and a, so
                // these four must stay together in the enum.
                ApplyColor(
                    *object,
                    static_cast<int>(binding.Property) - static_cast<int>(AnimatedProperty::ColorR),
                    value);
                break;
            case AnimatedProperty::Alpha:
                if (auto group = object->GetComponent<CanvasGroup>()) {
                    group->SetAlpha(value);
                }
                break;
            case AnimatedProperty::Active:
                if (object == &GetGameObject()) {
                    // Switching its own object off would stop the animator mid-step.
                    if (!_warnedSelfActive) {
                        _warnedSelfActive = true;
                        AnimatorLog.Warning(
                            "Clip \"{}\" on \"{}\": an animator does not switch "
                            "its own object; animate a child instead",
                            clip.Name, GetGameObject().Name());
                    }
                    // Leaves only the switch; the clip's remaining curves are still applied.
                    break;
                }
                // On a linear curve from 0 at 1 s to 1 at 2 s, the object comes on at 1.5 s.
                object->SetActive(value >= 0.5f);
                break;
        }
    }
}

}  // namespace engine
