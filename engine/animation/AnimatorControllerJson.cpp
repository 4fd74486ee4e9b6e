#include "engine/animation/AnimatorController.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace engine {

namespace {

using Json = nlohmann::ordered_json;

struct PropertyName {
    std::string_view Name;
    AnimatedProperty Property;
};

constexpr PropertyName PropertyNames[] = {
    {"localPosition.x", AnimatedProperty::LocalPositionX},
    {"localPosition.y", AnimatedProperty::LocalPositionY},
    {"localPosition.z", AnimatedProperty::LocalPositionZ},
    {"localEulerAngles.x", AnimatedProperty::LocalEulerX},
    {"localEulerAngles.y", AnimatedProperty::LocalEulerY},
    {"localEulerAngles.z", AnimatedProperty::LocalEulerZ},
    {"localScale.x", AnimatedProperty::LocalScaleX},
    {"localScale.y", AnimatedProperty::LocalScaleY},
    {"localScale.z", AnimatedProperty::LocalScaleZ},
    {"color.r", AnimatedProperty::ColorR},
    {"color.g", AnimatedProperty::ColorG},
    {"color.b", AnimatedProperty::ColorB},
    {"color.a", AnimatedProperty::ColorA},
    {"alpha", AnimatedProperty::Alpha},
    {"active", AnimatedProperty::Active},
};

// Reads one controller, naming the key path of whatever is wrong.
class Reader {
public:
    explicit Reader(std::string name) : _name(std::move(name)) {}

    [[noreturn]] void Fail(const std::string& path, const std::string& problem) const {
        throw AnimationError(
            fmt::format("animator controller \"{}\": {}: {}", _name, path, problem));
    }

    const Json& Object(const Json& json, const std::string& path) const {
        if (!json.is_object()) {
            Fail(path, "is not an object");
        }
        return json;
    }
    const Json* Member(const Json& object, const char* key) const {
        const auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }
    // Null when absent; an array otherwise.
    const Json* Array(const Json& object, const char* key, const std::string& path) const {
        const Json* member = Member(object, key);
        if (member != nullptr && !member->is_array()) {
            Fail(path, "is not an array");
        }
        return member;
    }
    float Number(const Json& json, const std::string& path) const {
        if (!json.is_number()) {
            Fail(path, "is not a number");
        }
        const double value = json.get<double>();
        if (!std::isfinite(value) || std::abs(value) > 3.0e38) {
            Fail(path, "is not a finite number in the float range");
        }
        return static_cast<float>(value);
    }
    float NonNegative(const Json& json, const std::string& path) const {
        const float value = Number(json, path);
        if (value < 0.0f) {
            Fail(path, "is negative");
        }
        return value;
    }
    std::string String(const Json& json, const std::string& path) const {
        if (!json.is_string()) {
            Fail(path, "is not a string");
        }
        return json.get<std::string>();
    }
    bool Bool(const Json& json, const std::string& path) const {
        if (!json.is_boolean()) {
            Fail(path, "is not true or false");
        }
        return json.get<bool>();
    }

private:
    std::string _name;
};

AnimatorParameterType ParameterType(const Reader& r, const std::string& text,
                                    const std::string& path) {
    if (text == "Trigger") {
        return AnimatorParameterType::Trigger;
    }
    if (text == "Bool") {
        return AnimatorParameterType::Bool;
    }
    if (text == "Float") {
        return AnimatorParameterType::Float;
    }
    if (text == "Int") {
        return AnimatorParameterType::Int;
    }
    r.Fail(path, fmt::format("\"{}\" is not Trigger, Bool, Float or Int", text));
}

AnimationClip ReadClip(const Reader& r, const std::string& name, const Json& json,
                       const std::string& path) {
    r.Object(json, path);
    AnimationClip clip;
    clip.Name = name;
    float last = 0.0f;
    if (const Json* curves = r.Array(json, "curves", path + ".curves")) {
        for (size_t i = 0; i < curves->size(); ++i) {
            const std::string at = fmt::format("{}.curves[{}]", path, i);
            const Json& item = r.Object((*curves)[i], at);
            CurveBinding binding;
            if (const Json* target = r.Member(item, "path")) {
                binding.Path = r.String(*target, at + ".path");
            }
            const Json* property = r.Member(item, "property");
            if (property == nullptr) {
                r.Fail(at, "has no \"property\"");
            }
            const std::string propertyName = r.String(*property, at + ".property");
            if (!ParseAnimatedProperty(propertyName, binding.Property)) {
                r.Fail(at + ".property",
                       fmt::format("\"{}\" is not an animated property", propertyName));
            }
            CurveInterpolation interpolation = binding.Property == AnimatedProperty::Active
                                                   ? CurveInterpolation::Constant
                                                   : CurveInterpolation::Linear;
            if (const Json* mode = r.Member(item, "interpolation")) {
                const std::string text = r.String(*mode, at + ".interpolation");
                if (text == "linear") {
                    interpolation = CurveInterpolation::Linear;
                } else if (text == "constant") {
                    interpolation = CurveInterpolation::Constant;
                } else {
                    r.Fail(at + ".interpolation",
                           fmt::format("\"{}\" is not linear or constant", text));
                }
            }
            const Json* keys = r.Member(item, "keys");
            if (keys == nullptr || !keys->is_array() || keys->empty()) {
                r.Fail(at + ".keys", "is not a list of [time, value] keys");
            }
            std::vector<CurveKey> parsed;
            for (size_t k = 0; k < keys->size(); ++k) {
                const std::string keyAt = fmt::format("{}.keys[{}]", at, k);
                const Json& key = (*keys)[k];
                if (!key.is_array() || key.size() != 2) {
                    r.Fail(keyAt, "is not [time, value]");
                }
                parsed.push_back(
                    {r.NonNegative(key[0], keyAt + "[0]"), r.Number(key[1], keyAt + "[1]")});
            }
            binding.Curve = AnimationCurve(std::move(parsed), interpolation);
            last = std::max(last, binding.Curve.Duration());
            clip.Curves.push_back(std::move(binding));
        }
    }
    if (const Json* events = r.Array(json, "events", path + ".events")) {
        for (size_t i = 0; i < events->size(); ++i) {
            const std::string at = fmt::format("{}.events[{}]", path, i);
            const Json& item = r.Object((*events)[i], at);
            AnimationEvent event;
            const Json* time = r.Member(item, "time");
            const Json* function = r.Member(item, "function");
            if (time == nullptr || function == nullptr) {
                r.Fail(at, "needs \"time\" and \"function\"");
            }
            event.Time = r.NonNegative(*time, at + ".time");
            event.Function = r.String(*function, at + ".function");
            if (event.Function.empty()) {
                r.Fail(at + ".function", "is empty");
            }
            if (const Json* text = r.Member(item, "string")) {
                event.StringParameter = r.String(*text, at + ".string");
            }
            if (const Json* number = r.Member(item, "float")) {
                event.FloatParameter = r.Number(*number, at + ".float");
            }
            if (const Json* number = r.Member(item, "int")) {
                if (!number->is_number_integer()) {
                    r.Fail(at + ".int", "is not an integer");
                }
                event.IntParameter = number->get<int>();
            }
            event.Clip = name;
            last = std::max(last, event.Time);
            clip.Events.push_back(std::move(event));
        }
        std::stable_sort(
            clip.Events.begin(), clip.Events.end(),
            [](const AnimationEvent& a, const AnimationEvent& b) { return a.Time < b.Time; });
    }
    clip.Length = last;
    if (const Json* length = r.Member(json, "length")) {
        clip.Length = r.NonNegative(*length, path + ".length");
        if (!clip.Events.empty() && clip.Events.back().Time > clip.Length) {
            r.Fail(path + ".length", "is shorter than the time of its last event");
        }
    }
    if (const Json* loop = r.Member(json, "loop")) {
        clip.Loop = r.Bool(*loop, path + ".loop");
    }
    if (clip.Loop && clip.Length <= 0.0f) {
        r.Fail(path, "loops but has no length");
    }
    return clip;
}

AnimatorCondition ReadCondition(const Reader& r, const AnimatorController& controller,
                                const Json& json, const std::string& at) {
    r.Object(json, at);
    const Json* name = r.Member(json, "parameter");
    if (name == nullptr) {
        r.Fail(at, "has no \"parameter\"");
    }
    AnimatorCondition condition;
    condition.Parameter = r.String(*name, at + ".parameter");
    const AnimatorParameter* parameter = controller.FindParameter(condition.Parameter);
    if (parameter == nullptr) {
        r.Fail(at + ".parameter", fmt::format("no parameter \"{}\"", condition.Parameter));
    }
    const Json* is = r.Member(json, "is");
    const Json* greater = r.Member(json, "greater");
    const Json* less = r.Member(json, "less");
    const Json* equals = r.Member(json, "equals");
    const int comparisons = (greater != nullptr) + (less != nullptr) + (equals != nullptr);
    switch (parameter->Type) {
        case AnimatorParameterType::Trigger:
            if (is != nullptr || comparisons != 0) {
                r.Fail(at, "a trigger condition names only its parameter");
            }
            condition.Mode = ConditionMode::If;
            break;
        case AnimatorParameterType::Bool:
            if (comparisons != 0) {
                r.Fail(at, "a bool condition takes \"is\"");
            }
            condition.Mode = (is == nullptr || r.Bool(*is, at + ".is")) ? ConditionMode::If
                                                                        : ConditionMode::IfNot;
            break;
        case AnimatorParameterType::Float:
        case AnimatorParameterType::Int:
            if (is != nullptr || comparisons != 1 ||
                (equals != nullptr && parameter->Type == AnimatorParameterType::Float)) {
                r.Fail(at, parameter->Type == AnimatorParameterType::Float
                               ? "a float condition takes one of \"greater\" and \"less\""
                               : "an int condition takes one of \"greater\", \"less\" and "
                                 "\"equals\"");
            }
            if (greater != nullptr) {
                condition.Mode = ConditionMode::Greater;
                condition.Threshold = r.Number(*greater, at + ".greater");
            } else if (less != nullptr) {
                condition.Mode = ConditionMode::Less;
                condition.Threshold = r.Number(*less, at + ".less");
            } else {
                condition.Mode = ConditionMode::Equals;
                condition.Threshold = r.Number(*equals, at + ".equals");
            }
            break;
    }
    return condition;
}

}  // namespace

bool ParseAnimatedProperty(std::string_view name, AnimatedProperty& out) {
    for (const PropertyName& entry : PropertyNames) {
        if (entry.Name == name) {
            out = entry.Property;
            return true;
        }
    }
    return false;
}

std::string_view ToString(AnimatedProperty property) {
    for (const PropertyName& entry : PropertyNames) {
        if (entry.Property == property) {
            return entry.Name;
        }
    }
    return "?";
}

int AnimatorController::FindState(std::string_view name) const {
    for (size_t i = 0; i < States.size(); ++i) {
        if (States[i].Name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const AnimatorParameter* AnimatorController::FindParameter(std::string_view name) const {
    for (const AnimatorParameter& parameter : Parameters) {
        if (parameter.Name == name) {
            return &parameter;
        }
    }
    return nullptr;
}

std::shared_ptr<const AnimatorController> AnimatorController::FromJson(const Json& json,
                                                                       const std::string& name) {
    const Reader r(name);
    r.Object(json, "the controller");
    auto controller = std::make_shared<AnimatorController>();
    controller->Name = name;

    if (const Json* parameters = r.Member(json, "parameters")) {
        r.Object(*parameters, "parameters");
        for (const auto& [key, value] : parameters->items()) {
            const std::string at = "parameters." + key;
            AnimatorParameter parameter;
            parameter.Name = key;
            if (value.is_string()) {
                parameter.Type = ParameterType(r, value.get<std::string>(), at);
            } else {
                r.Object(value, at);
                const Json* type = r.Member(value, "type");
                if (type == nullptr) {
                    r.Fail(at, "has no \"type\"");
                }
                parameter.Type = ParameterType(r, r.String(*type, at + ".type"), at + ".type");
                if (const Json* fallback = r.Member(value, "default")) {
                    switch (parameter.Type) {
                        case AnimatorParameterType::Trigger:
                            r.Fail(at + ".default", "a trigger has no default");
                        case AnimatorParameterType::Bool:
                            parameter.DefaultValue =
                                r.Bool(*fallback, at + ".default") ? 1.0f : 0.0f;
                            break;
                        case AnimatorParameterType::Int:
                            if (!fallback->is_number_integer()) {
                                r.Fail(at + ".default", "is not an integer");
                            }
                            parameter.DefaultValue = r.Number(*fallback, at + ".default");
                            break;
                        case AnimatorParameterType::Float:
                            parameter.DefaultValue = r.Number(*fallback, at + ".default");
                            break;
                    }
                }
            }
            controller->Parameters.push_back(std::move(parameter));
        }
    }

    std::map<std::string, std::shared_ptr<const AnimationClip>> clips;
    if (const Json* list = r.Member(json, "clips")) {
        r.Object(*list, "clips");
        for (const auto& [key, value] : list->items()) {
            clips[key] =
                std::make_shared<const AnimationClip>(ReadClip(r, key, value, "clips." + key));
        }
    }

    const Json* states = r.Member(json, "states");
    if (states == nullptr || !states->is_object() || states->empty()) {
        r.Fail("states", "the controller needs at least one state");
    }
    for (const auto& [key, value] : states->items()) {
        const std::string at = "states." + key;
        r.Object(value, at);
        AnimatorState state;
        state.Name = key;
        if (const Json* clip = r.Member(value, "clip")) {
            const std::string clipName = r.String(*clip, at + ".clip");
            const auto found = clips.find(clipName);
            if (found == clips.end()) {
                r.Fail(at + ".clip", fmt::format("no clip \"{}\"", clipName));
            }
            state.Clip = found->second;
        }
        if (const Json* speed = r.Member(value, "speed")) {
            state.Speed = r.NonNegative(*speed, at + ".speed");
        }
        controller->States.push_back(std::move(state));
    }
    if (const Json* initial = r.Member(json, "defaultState")) {
        const std::string stateName = r.String(*initial, "defaultState");
        controller->DefaultState = controller->FindState(stateName);
        if (controller->DefaultState < 0) {
            r.Fail("defaultState", fmt::format("no state \"{}\"", stateName));
        }
    }

    if (const Json* transitions = r.Array(json, "transitions", "transitions")) {
        for (size_t i = 0; i < transitions->size(); ++i) {
            const std::string at = fmt::format("transitions[{}]", i);
            const Json& item = r.Object((*transitions)[i], at);
            AnimatorTransition transition;
            const Json* from = r.Member(item, "from");
            const Json* to = r.Member(item, "to");
            if (from == nullptr || to == nullptr) {
                r.Fail(at, "needs \"from\" and \"to\"");
            }
            const std::string fromName = r.String(*from, at + ".from");
            if (fromName != "Any") {
                transition.From = controller->FindState(fromName);
                if (transition.From < 0) {
                    r.Fail(at + ".from", fmt::format("no state \"{}\"", fromName));
                }
            }
            const std::string toName = r.String(*to, at + ".to");
            transition.To = controller->FindState(toName);
            if (transition.To < 0) {
                r.Fail(at + ".to", fmt::format("no state \"{}\"", toName));
            }
            if (const Json* conditions = r.Array(item, "conditions", at + ".conditions")) {
                for (size_t c = 0; c < conditions->size(); ++c) {
                    transition.Conditions.push_back(ReadCondition(
                        r, *controller, (*conditions)[c], fmt::format("{}.conditions[{}]", at, c)));
                }
            }
            if (const Json* exit = r.Member(item, "exitTime")) {
                transition.ExitTime = r.NonNegative(*exit, at + ".exitTime");
            }
            if (transition.Conditions.empty() && !transition.ExitTime) {
                r.Fail(at, "has neither conditions nor an exit time, so it would fire every frame");
            }
            controller->Transitions.push_back(std::move(transition));
        }
    }
    return controller;
}

}  // namespace engine
