// Controllers from outside (templates) that break a rule are refused naming where.

#include "engine/animation/AnimatorController.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

struct BadController {
    const char* name;
    const char* json;
    const char* message;  // a fragment of the error
};

class AnimatorControllerJsonTest : public ::testing::TestWithParam<BadController> {};

TEST_P(AnimatorControllerJsonTest, IsRefusedNamingTheKeyPath) {
    const BadController& c = GetParam();
    try {
        (void)AnimatorController::FromJson(nlohmann::ordered_json::parse(c.json), "Door");
        FAIL() << "accepted";
    } catch (const AnimationError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("animator controller \"Door\""), std::string::npos) << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnimatorControllerJsonTest,
    ::testing::Values(
        BadController{"NoStates", R"({"states": {}})", "states: the controller needs"},
        BadController{"UnknownClip", R"({"states": {"A": {"clip": "Mov"}}})",
                      "states.A.clip: no clip \"Mov\""},
        BadController{"UnknownDefault", R"({"states": {"A": {}}, "defaultState": "B"})",
                      "defaultState: no state \"B\""},
        BadController{"UnknownFrom",
                      R"({"states": {"A": {}}, "transitions": [{"from": "B", "to": "A",
                          "exitTime": 1}]})",
                      "transitions[0].from: no state \"B\""},
        BadController{"UnknownParameter",
                      R"({"states": {"A": {}}, "transitions": [{"from": "Any", "to": "A",
                          "conditions": [{"parameter": "Go"}]}]})",
                      "transitions[0].conditions[0].parameter: no parameter \"Go\""},
        BadController{"TriggerWithAValue",
                      R"({"parameters": {"Go": "Trigger"}, "states": {"A": {}},
                          "transitions": [{"from": "Any", "to": "A",
                          "conditions": [{"parameter": "Go", "is": false}]}]})",
                      "transitions[0].conditions[0]: a trigger condition names only"},
        BadController{"FloatEquals",
                      R"({"parameters": {"Speed": "Float"}, "states": {"A": {}},
                          "transitions": [{"from": "Any", "to": "A",
                          "conditions": [{"parameter": "Speed", "equals": 1}]}]})",
                      "a float condition takes one of"},
        BadController{
            "FiresEveryFrame",
            R"({"states": {"A": {}, "B": {}}, "transitions": [{"from": "A", "to": "B"}]})",
            "transitions[0]: has neither conditions nor an exit time"},
        BadController{"UnknownType", R"({"parameters": {"Go": "Switch"}, "states": {"A": {}}})",
                      "parameters.Go: \"Switch\" is not Trigger, Bool, Float or Int"},
        BadController{"UnknownProperty",
                      R"({"clips": {"C": {"curves": [{"property": "position.x",
                          "keys": [[0, 1]]}]}}, "states": {"A": {"clip": "C"}}})",
                      "clips.C.curves[0].property: \"position.x\" is not an animated property"},
        BadController{"KeyNotAPair",
                      R"({"clips": {"C": {"curves": [{"property": "alpha",
                          "keys": [[0, 1], [1]]}]}}, "states": {"A": {"clip": "C"}}})",
                      "clips.C.curves[0].keys[1]: is not [time, value]"},
        BadController{"NegativeKeyTime",
                      R"({"clips": {"C": {"curves": [{"property": "alpha",
                          "keys": [[-1, 1]]}]}}, "states": {"A": {"clip": "C"}}})",
                      "clips.C.curves[0].keys[0][0]: is negative"},
        BadController{"HugeValue",
                      R"({"clips": {"C": {"curves": [{"property": "alpha",
                          "keys": [[0, 1e300]]}]}}, "states": {"A": {"clip": "C"}}})",
                      "keys[0][1]: is not a finite number in the float range"},
        BadController{"EventAfterTheEnd",
                      R"({"clips": {"C": {"length": 1, "events": [{"time": 2, "function": "F"}]}},
                          "states": {"A": {"clip": "C"}}})",
                      "clips.C.length: is shorter than the time of its last event"},
        BadController{"LoopWithoutLength",
                      R"({"clips": {"C": {"loop": true}}, "states": {"A": {"clip": "C"}}})",
                      "clips.C: loops but has no length"},
        BadController{"NotAnObject", R"([1, 2])", "the controller: is not an object"}),
    [](const ::testing::TestParamInfo<BadController>& info) { return info.param.name; });

}  // namespace
}  // namespace engine
