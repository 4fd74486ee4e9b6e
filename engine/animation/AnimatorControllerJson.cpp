/*
 * Turns the JSON form of an animator controller into the immutable object that animators share,
 * and answers name lookups on it. FromJson wraps the JSON in a reader and hands it to
 * ReadController, which reads parameters, clips, states, the default state and transitions in that
 * order, because later sections refer to earlier ones by name. Names of states become indices and
 * names of clips become shared pointers, while conditions keep the parameter's name once it is
 * known to exist. Bad input ends the whole parse with an exception, so no half-built controller is
 * returned.
 */
#include "engine/animation/AnimatorController.h"

#include "engine/base/JsonReader.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

namespace engine {

namespace {

using Json = nlohmann::ordered_json;

struct PropertyName {
    std::string_view Name;
    AnimatedProperty Property;
};

// Serves both directions: ParseAnimatedProperty searches it by name and ToString by property. A
// property without a row here can't be named in JSON and prints as "?".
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

using Reader = OrderedJsonReader;

// A finite float, 0 or more.
float NonNegative(const Reader& value) {
    const float number = value.Float();
    // NaN would pass this comparison, so keeping it out rests on Float().
    if (number < 0.0f) {
        value.Refuse("a number, 0 or more");
    }
    return number;
}

// Choice gives the position of the matched word, which indexes Types, so both lists must keep the
// same order: "Float" is position 2 and gives Types[2], Float.
AnimatorParameterType ParameterType(const Reader& value) {
    constexpr AnimatorParameterType Types[] = {
        AnimatorParameterType::Trigger, AnimatorParameterType::Bool, AnimatorParameterType::Float,
        AnimatorParameterType::Int};
    return Types[value.Choice({"Trigger", "Bool", "Float", "Int"})];
}

// Reads curves and events first, tracking the latest time in either, because the default length
// and the check of an explicit length both depend on it.
AnimationClip ReadClip(const std::string& name, const Reader& json) {
    json.RequireObject();
    AnimationClip clip;
    clip.Name = name;
    float last = 0.0f;
    if (const auto curves = json.Find("curves")) {
        for (const Reader& item : curves->Items()) {
            item.RequireObject();
            CurveBinding binding;
            binding.Path = item.String("path", "");
            const Reader property = item.Get("property");
            if (!ParseAnimatedProperty(property.String(), binding.Property)) {
                property.Refuse("the name of an animated property");
            }
            // An on/off property steps between its keys by default instead of passing through
            // values in between. An explicit "interpolation" still overrides this for either kind.
            CurveInterpolation interpolation = binding.Property == AnimatedProperty::Active
                                                   ? CurveInterpolation::Constant
                                                   : CurveInterpolation::Linear;
            if (const auto mode = item.Find("interpolation")) {
                interpolation = mode->Choice({"linear", "constant"}) == 0
                                    ? CurveInterpolation::Linear
                                    : CurveInterpolation::Constant;
            }
            const Reader keys = item.Get("keys");
            keys.RequireNonEmptyArray("an array of [time, value] keys");
            std::vector<CurveKey> parsed;
            for (const Reader& key : keys.Items()) {
                // Each key is exactly a pair. Its time can't be negative, but its value may be, as
                // for a position.
                key.RequireArray(2, 2);
                parsed.push_back({NonNegative(key.At(0)), key.At(1).Float()});
            }
            binding.Curve = AnimationCurve(std::move(parsed), interpolation);
            last = std::max(last, binding.Curve.Duration());
            clip.Curves.push_back(std::move(binding));
        }
    }
    if (const auto events = json.Find("events")) {
        for (const Reader& item : events->Items()) {
            item.RequireObject();
            AnimationEvent event;
            event.Time = NonNegative(item.Get("time"));
            event.Function = item.Get("function").NonEmptyString("the name of a function");
            // The event's own initial values are passed as fallbacks, so a key left out of the
            // JSON keeps the default declared in AnimationEvent.
            event.StringParameter = item.String("string", event.StringParameter);
            event.FloatParameter = item.Float("float", event.FloatParameter);
            event.IntParameter = item.Int("int", event.IntParameter);
            event.Clip = name;
            last = std::max(last, event.Time);
            clip.Events.push_back(std::move(event));
        }
        // Events may be written in any order, but the length check below takes the last one as the
        // latest. The stable sort keeps events with equal times as written: times 0.5, 0.2, 0.5
        // become 0.2, then the first 0.5, then the second.
        std::stable_sort(
            clip.Events.begin(), clip.Events.end(),
            [](const AnimationEvent& a, const AnimationEvent& b) { return a.Time < b.Time; });
    }
    // With keys up to 1 and an event at 1.5 the default is 1.5. An explicit length replaces it and
    // may cut curves short, so 1.2 would be refused here for the event alone. Without curves or
    // events the default is 0.
    clip.Length = last;
    if (const auto length = json.Find("length")) {
        clip.Length = NonNegative(*length);
        if (!clip.Events.empty() && clip.Events.back().Time > clip.Length) {
            length->Refuse("a length no shorter than the time of the clip's last event");
        }
    }
    clip.Loop = json.Bool("loop", clip.Loop);
    // Wrapping the time needs a length above 0. This runs after the length is final, so a looping
    // clip with a single key at 0 must state its length.
    if (clip.Loop && clip.Length <= 0.0f) {
        json.Fail("loops but has no length");
    }
    return clip;
}

// Checks a condition against the type of its parameter, so the controller's parameters must all
// have been read before this is called.
AnimatorCondition ReadCondition(const AnimatorController& controller, const Reader& json) {
    json.RequireObject();
    const Reader name = json.Get("parameter");
    AnimatorCondition condition;
    condition.Parameter = name.String();
    const AnimatorParameter* parameter = controller.FindParameter(condition.Parameter);
    // The switch below dereferences the pointer, so it depends on Refuse not returning.
    if (parameter == nullptr) {
        name.Refuse("the name of one of the parameters");
    }
    // All the comparison keys are looked up before the type is considered, so that one which
    // doesn't suit the type is reported instead of ignored.
    const auto is = json.Find("is");
    const auto greater = json.Find("greater");
    const auto less = json.Find("less");
    const auto equals = json.Find("equals");
    // Each has_value() adds 0 or 1. "greater" together with "less" gives 2, which the numeric case
    // refuses; a range takes two conditions in the same transition.
    const int comparisons = greater.has_value() + less.has_value() + equals.has_value();
    switch (parameter->Type) {
        case AnimatorParameterType::Trigger:
            if (is || comparisons != 0) {
                json.Fail("a trigger condition names only its parameter");
            }
            condition.Mode = ConditionMode::If;
            break;
        case AnimatorParameterType::Bool:
            if (comparisons != 0) {
                json.Fail("a bool condition takes \"is\"");
            }
            // A missing "is" means the same as true.
            condition.Mode = (!is || is->Bool()) ? ConditionMode::If : ConditionMode::IfNot;
            break;
        case AnimatorParameterType::Float:
        case AnimatorParameterType::Int:
            if (is || comparisons != 1 ||
                (equals && parameter->Type == AnimatorParameterType::Float)) {
                json.Fail(parameter->Type == AnimatorParameterType::Float
                              ? "a float condition takes one of \"greater\" and \"less\""
                              : "an int condition takes one of \"greater\", \"less\" and "
                                "\"equals\"");
            }
            if (greater) {
                condition.Mode = ConditionMode::Greater;
                condition.Threshold = greater->Float();
            } else if (less) {
                condition.Mode = ConditionMode::Less;
                condition.Threshold = less->Float();
            } else {
                // Only an Int parameter gets here: the check above demands exactly one comparison
                // and refuses "equals" for a Float.
                condition.Mode = ConditionMode::Equals;
                condition.Threshold = equals->Float();
            }
            break;
    }
    return condition;
}

// The state `value` names; "Any" is AnyState where `any` allows it.
int ReadState(const AnimatorController& controller, const Reader& value, bool any) {
    const std::string name = value.String();
    // Where `any` is set this test comes before the lookup, so a state that is itself named "Any"
    // can be a target or the default, but not the source of a transition.
    if (any && name == "Any") {
        return AnimatorTransition::AnyState;
    }
    const int state = controller.FindState(name);
    // FindState reports a miss as -1, the same value as AnyState. Returned unchecked, a misspelt
    // "from" would turn into a transition from any state.
    if (state < 0) {
        value.Refuse(any ? "\"Any\" or the name of one of the states"
                         : "the name of one of the states");
    }
    return state;
}

// Builds the controller in a mutable object and gives it out as const, so nothing changes it
// through the returned pointer. The order of the sections matters: conditions look up parameters,
// states look up clips, and the default state and transitions look up states.
std::shared_ptr<const AnimatorController> ReadController(const Reader& json,
                                                         const std::string& name) {
    json.RequireObject();
    auto controller = std::make_shared<AnimatorController>();
    controller->Name = name;

    if (const auto parameters = json.Find("parameters")) {
        for (const auto& [key, value] : parameters->Members()) {
            AnimatorParameter parameter;
            parameter.Name = key;
            // A bare string is the short form, giving the type alone and leaving the default at 0.
            // The object form needs "type" and may add "default".
            if (value.Value().is_string()) {
                parameter.Type = ParameterType(value);
            } else {
                value.RequireObject();
                parameter.Type = ParameterType(value.Get("type"));
                if (const auto fallback = value.Find("default")) {
                    switch (parameter.Type) {
                        case AnimatorParameterType::Trigger:
                            // There is no break because Fail doesn't return; otherwise control
                            // would run on into the Bool case.
                            fallback->Fail("a trigger has no default");
                        case AnimatorParameterType::Bool:
                            parameter.DefaultValue = fallback->Bool() ? 1.0f : 0.0f;
                            break;
                        case AnimatorParameterType::Int:
                            // DefaultValue is a float for every type, so a fraction such as 1.5
                            // has to be caught here, before the conversion.
                            if (!fallback->Value().is_number_integer()) {
                                fallback->Expected("an integer");
                            }
                            parameter.DefaultValue = fallback->Float();
                            break;
                        case AnimatorParameterType::Float:
                            parameter.DefaultValue = fallback->Float();
                            break;
                    }
                }
            }
            controller->Parameters.push_back(std::move(parameter));
        }
    }

    // Lives only during the parse. States that name the same clip share one object, and a clip
    // that no state names is dropped at the end.
    std::map<std::string, std::shared_ptr<const AnimationClip>> clips;
    if (const auto list = json.Find("clips")) {
        for (const auto& [key, value] : list->Members()) {
            clips[key] = std::make_shared<const AnimationClip>(ReadClip(key, value));
        }
    }

    const Reader states = json.Get("states");
    // At least one state is required, so the initial DefaultState of 0 is a valid index even when
    // "defaultState" is left out.
    states.RequireNonEmptyObject("an object with at least one state");
    for (const auto& [key, value] : states.Members()) {
        value.RequireObject();
        AnimatorState state;
        state.Name = key;
        if (const auto clip = value.Find("clip")) {
            const auto found = clips.find(clip->String());
            if (found == clips.end()) {
                clip->Refuse("the name of one of the clips");
            }
            state.Clip = found->second;
        }
        // A speed of 0 is accepted and holds the state's time still; a negative one is refused, so
        // clips can't be set to play backwards.
        if (const auto speed = value.Find("speed")) {
            state.Speed = NonNegative(*speed);
        }
        controller->States.push_back(std::move(state));
    }
    if (const auto initial = json.Find("defaultState")) {
        controller->DefaultState = ReadState(*controller, *initial, false);
    }

    if (const auto transitions = json.Find("transitions")) {
        for (const Reader& item : transitions->Items()) {
            item.RequireObject();
            AnimatorTransition transition;
            transition.From = ReadState(*controller, item.Get("from"), true);
            transition.To = ReadState(*controller, item.Get("to"), false);
            if (const auto conditions = item.Find("conditions")) {
                for (const Reader& condition : conditions->Items()) {
                    transition.Conditions.push_back(ReadCondition(*controller, condition));
                }
            }
            if (const auto exit = item.Find("exitTime")) {
                transition.ExitTime = NonNegative(*exit);
            }
            // This tests whether an exit time was given, not its value, so an explicit "exitTime"
            // of 0 is accepted without conditions.
            if (transition.Conditions.empty() && !transition.ExitTime) {
                item.Fail("has neither conditions nor an exit time, so it would fire every frame");
            }
            controller->Transitions.push_back(std::move(transition));
        }
    }
    return controller;
}

}  // namespace

// Leaves `out` untouched when the name is unknown. Matching is exact, including case.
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

// The index is the state's position in the JSON, since ordered_json keeps members as written.
// Transitions store these indices, so States must not be reordered afterwards.
int AnimatorController::FindState(std::string_view name) const {
    for (size_t i = 0; i < States.size(); ++i) {
        if (States[i].Name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The pointer refers to an element of Parameters and stays valid only while that vector is alive
// and unchanged.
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
    try {
        return ReadController(OrderedJsonReader(json), name);
    } catch (const JsonReadError& error) {
        // Callers need to catch only AnimationError for malformed content; the reader's message is
        // kept, with the controller's name in front. Exceptions of other types pass through as
        // they are.
        throw AnimationError(fmt::format("animator controller \"{}\": {}", name, error.what()));
    }
}

}  // namespace engine
