// Controllers from outside (templates) that break a rule are refused naming where.

#include "engine/animation/AnimatorController.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

// Hands malformed controller documents to AnimatorController::FromJson and pins down the refusal
// it answers with. The rows of the table at the end are the input: each gives a JSON text and the
// message that must follow the prefix naming the controller. One test body runs once per row,
// parses the text, expects an AnimationError and compares its whole text. A new rule is covered by
// adding a row; the body stays as it is, because the controller is called "Door" for all rows.
struct BadController {
    const char* name;
    const char* json;
    const char* message;  // what follows the controller's name
};

class AnimatorControllerJsonTest : public ::testing::TestWithParam<BadController> {};

TEST_P(AnimatorControllerJsonTest, IsRefusedNamingTheKeyPath) {
    const BadController& c = GetParam();
    // Only AnimationError counts as a refusal. Another exception, such as a parse error for text
    // that is not well formed, leaves the body and GoogleTest reports the case as failed, so the
    // rows have to be valid JSON that is wrong only as a controller.
    try {
        (void)AnimatorController::FromJson(nlohmann::ordered_json::parse(c.json), "Door");
        // Reached only when FromJson returns normally; FAIL then ends this case at once.
        FAIL() << "accepted";
    } catch (const AnimationError& error) {
        const std::string text = error.what();
        // Equality rather than a search for a fragment: the key path, the zero-based indices and
        // the printed value all have to match. NotAnObject has no path, since the root itself is
        // wrong, so its text after the prefix starts straight with "expected an object".
        EXPECT_EQ(text, std::string("animator controller \"Door\": ") + c.message);
    }
}

// The rest of a document has to stay valid, so that the intended rule is the one that answers.
// UnknownFrom carries an exitTime, for instance, because a transition with neither that nor
// conditions is refused for the reason in FiresEveryFrame. HugeValue uses 1e300, which a double
// holds but a float, ending near 3.4e38, does not. The names become part of the test names, so
// they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnimatorControllerJsonTest,
    ::testing::Values(
        BadController{"NoStates", R"({"states": {}})",
                      "states: expected an object with at least one state, got {}"},
        BadController{"UnknownClip", R"({"states": {"A": {"clip": "Mov"}}})",
                      "states.A.clip: expected the name of one of the clips, got \"Mov\""},
        BadController{"UnknownDefault", R"({"states": {"A": {}}, "defaultState": "B"})",
                      "defaultState: expected the name of one of the states, got \"B\""},
        BadController{
            "UnknownFrom",
            R"({"states": {"A": {}}, "transitions": [{"from": "B", "to": "A",
                          "exitTime": 1}]})",
            "transitions[0].from: expected \"Any\" or the name of one of the states, got \"B\""},
        BadController{"UnknownParameter",
                      R"({"states": {"A": {}}, "transitions": [{"from": "Any", "to": "A",
                          "conditions": [{"parameter": "Go"}]}]})",
                      "transitions[0].conditions[0].parameter: expected the name of one of the "
                      "parameters, got "
                      "\"Go\""},
        BadController{"TriggerWithAValue",
                      R"({"parameters": {"Go": "Trigger"}, "states": {"A": {}},
                          "transitions": [{"from": "Any", "to": "A",
                          "conditions": [{"parameter": "Go", "is": false}]}]})",
                      "transitions[0].conditions[0]: a trigger condition names only its parameter"},
        BadController{"FloatEquals",
                      R"({"parameters": {"Speed": "Float"}, "states": {"A": {}},
                          "transitions": [{"from": "Any", "to": "A",
                          "conditions": [{"parameter": "Speed", "equals": 1}]}]})",
                      "transitions[0].conditions[0]: a float condition takes one of \"greater\" "
                      "and \"less\""},
        BadController{
            "FiresEveryFrame",
            R"({"states": {"A": {}, "B": {}}, "transitions": [{"from": "A", "to": "B"}]})",
            "transitions[0]: has neither conditions nor an exit time, so it would fire every "
            "frame"},
        BadController{
            "UnknownType", R"({"parameters": {"Go": "Switch"}, "states": {"A": {}}})",
            "parameters.Go: expected \"Trigger\", \"Bool\", \"Float\" or \"Int\", got \"Switch\""},
        BadController{"UnknownProperty",
                      R"({"clips": {"C": {"curves": [{"property": "position.x",
                          "keys": [[0, 1]]}]}}, "states": {"A": {"clip": "C"}}})",
                      "clips.C.curves[0].property: expected the name of an animated property, got "
                      "\"position.x\""},
        BadController{"KeyNotAPair",
                      R"({"clips": {"C": {"curves": [{"property": "alpha",
                          "keys": [[0, 1], [1]]}]}}, "states": {"A": {"clip": "C"}}})",
                      "clips.C.curves[0].keys[1]: expected an array of 2 items, got 1 items"},
        BadController{"NegativeKeyTime",
                      R"({"clips": {"C": {"curves": [{"property": "alpha",
                          "keys": [[-1, 1]]}]}}, "states": {"A": {"clip": "C"}}})",
                      "clips.C.curves[0].keys[0][0]: expected a number, 0 or more, got -1"},
        BadController{
            "HugeValue",
            R"({"clips": {"C": {"curves": [{"property": "alpha",
                          "keys": [[0, 1e300]]}]}}, "states": {"A": {"clip": "C"}}})",
            "clips.C.curves[0].keys[0][1]: expected a finite number within the float range, got "
            "1e+300"},
        BadController{
            "EventAfterTheEnd",
            R"({"clips": {"C": {"length": 1, "events": [{"time": 2, "function": "F"}]}},
                          "states": {"A": {"clip": "C"}}})",
            "clips.C.length: expected a length no shorter than the time of the clip's last event, "
            "got 1"},
        BadController{"LoopWithoutLength",
                      R"({"clips": {"C": {"loop": true}}, "states": {"A": {"clip": "C"}}})",
                      "clips.C: loops but has no length"},
        BadController{"NotAnObject", R"([1, 2])", "expected an object, got an array"}),
    [](const ::testing::TestParamInfo<BadController>& info) { return info.param.name; });

}  // namespace
}  // namespace engine
