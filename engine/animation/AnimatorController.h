#pragma once
// What an Animator plays: parameters, states (each playing a clip at a speed), transitions
// between them, the default state. Shared and immutable once built; each animator keeps its own
// parameter values and current state.
//
// A transition leaves its state (or any state, From = AnyState) when all its conditions hold
// and, with an exit time, once the state's normalized time (seconds played / clip length) has
// reached it. A transition without conditions needs an exit time. Triggers that a transition's
// conditions used are consumed when it fires. Transitions are instant (no blending).
//
// JSON (templates carry it, see AnimatorControllerSet):
//
//   {
//     "parameters": {"Start": "Trigger", "Open": {"type": "Bool", "default": true},
//                    "Speed": {"type": "Float", "default": 1}, "Count": "Int"},
//     "clips": {
//       "Pulse": {"length": 1, "loop": true,            length default: the last key or event
//                 "curves": [{"path": "", "property": "localScale.x",
//                             "keys": [[0, 1], [0.5, 1.2], [1, 1]],
//                             "interpolation": "linear"}],         or "constant"
//                 "events": [{"time": 0.5, "function": "OnPulse",
//                             "string": "", "float": 0, "int": 0}]}
//     },
//     "states": {"Idle": {}, "Pulsing": {"clip": "Pulse", "speed": 1}},
//     "defaultState": "Idle",                                   default: the first state
//     "transitions": [
//       {"from": "Idle", "to": "Pulsing", "conditions": [{"parameter": "Start"}]},
//       {"from": "Any", "to": "Idle", "conditions": [{"parameter": "Open", "is": false}]},
//       {"from": "Pulsing", "to": "Idle", "exitTime": 2,
//        "conditions": [{"parameter": "Speed", "less": 0.5}]}   "greater", "less", "equals" (Int)
//     ]
//   }
//
// Parsing throws AnimationError naming the key path ("states.Pulsing.clip: no clip \"Puls\"").

#include "engine/animation/AnimationClip.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

class AnimationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class AnimatorParameterType { Trigger, Bool, Float, Int };

struct AnimatorParameter {
    std::string Name;
    AnimatorParameterType Type = AnimatorParameterType::Trigger;
    float DefaultValue = 0.0f;  // bools and triggers: 0 or 1
};

enum class ConditionMode {
    If,     // a trigger is set, a bool is true
    IfNot,  // a bool is false
    Greater,
    Less,
    Equals,  // ints
};

struct AnimatorCondition {
    std::string Parameter;
    ConditionMode Mode = ConditionMode::If;
    float Threshold = 0.0f;
};

struct AnimatorState {
    std::string Name;
    // Null: the state holds the pose it was entered with.
    std::shared_ptr<const AnimationClip> Clip;
    float Speed = 1.0f;
};

struct AnimatorTransition {
    static constexpr int AnyState = -1;
    int From = AnyState;  // state index
    int To = 0;
    std::vector<AnimatorCondition> Conditions;
    std::optional<float> ExitTime;  // normalized
};

struct AnimatorController {
    std::string Name;
    std::vector<AnimatorParameter> Parameters;
    std::vector<AnimatorState> States;
    // In the order they are tried: transitions from any state first, then those of the current
    // state, each group in the order written.
    std::vector<AnimatorTransition> Transitions;
    int DefaultState = 0;

    [[nodiscard]] int FindState(std::string_view name) const;
    [[nodiscard]] const AnimatorParameter* FindParameter(std::string_view name) const;

    // `name` names the controller in errors and logs.
    [[nodiscard]] static std::shared_ptr<const AnimatorController> FromJson(
        const nlohmann::ordered_json& json, const std::string& name);
};

}  // namespace engine
