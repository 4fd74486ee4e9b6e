// The scenario reader: a good file becomes the steps it says, at their lines; each malformed
// file is refused with a message naming the phone, the step, its action and its line.
#include "apps/trelk-sim/JsonLines.h"
#include "apps/trelk-sim/Scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace trelk::sim {
namespace {

using ::testing::HasSubstr;

// Hands scenario text straight to ReadScenario, without starting the program, and checks both of
// its outcomes: a filled Scenario, or a ScenarioError whose text and line lead to the fault.
// Faults inside a step go through a table whose entries WithSteps wraps in a minimal valid file,
// while faults in the file's frame or a phone's own settings are listed as whole texts. The last
// test checks JsonValueLines by itself, the map from a value's path in the JSON to the line it
// starts on.
TEST(ScenarioReaderTest, AGoodScenarioReadsToItsStepsAtTheirLines) {
    const std::string text = R"({
  "name": "two phones",
  "room": "LivingRoom",
  "screen": [270, 585],
  "phones": [
    {"name": "A", "start": "Door", "safeInsets": [0, 24, 0, 0], "scannedBefore": true,
     "projectConfiguration": {"AllowDynamicContentPlacementView": true},
     "steps": [
       {"host": "SetFirebaseToken"},
       {"wait": {"signal": "AppInitViewHiddenSignal", "within": 5}},
       {"camera": {"position": [0, 1.4, -2], "lookAt": [0, 0, 0.3]}},
       {"pinch": {"center": [100, 200], "from": 80, "to": 160}},
       {"press": {"view": "CreationToolsView", "button": "Done"}}
     ]},
    {"name": "B", "start": {"position": [2, 1.4, -1], "euler": [20, -30, 0]},
     "resolveError": [0.03, 0, 0],
     "steps": [{"host": "LiveViewSpray", "argument": "@uploaded"}, {"screenshot": "found"},
               {"fire": "SkipPhotosphereSignal"}]}
  ]
})";
    const Scenario scenario = ReadScenario(text, "two.json");
    EXPECT_EQ(scenario.Phones[0].ProjectConfiguration,
              (std::map<std::string, bool>{{"AllowDynamicContentPlacementView", true}}));
    EXPECT_TRUE(scenario.Phones[1].ProjectConfiguration.empty());
    EXPECT_EQ(scenario.Room, "LivingRoom");
    EXPECT_EQ(scenario.ScreenWidth, 270);
    ASSERT_EQ(scenario.Phones.size(), 2u);
    const ScenarioPhone& a = scenario.Phones[0];
    EXPECT_TRUE(a.ScannedBefore);
    EXPECT_EQ(a.StartViewpoint, "Door");
    // Optional in the scenario, so it is checked before it is dereferenced; y is the second of the
    // four numbers, 24.
    ASSERT_TRUE(a.SafeInsets);
    EXPECT_EQ(a.SafeInsets->y, 24.0f);
    ASSERT_EQ(a.Steps.size(), 5u);
    EXPECT_EQ(a.Steps[0].Kind, StepKind::Host);
    EXPECT_EQ(a.Steps[0].Line, 9);
    EXPECT_EQ(a.Steps[1].Wait, WaitKind::Signal);
    EXPECT_EQ(a.Steps[1].Within, 5.0f);
    // The prefix that error messages use for a step. It counts from one, so Steps[1] is called
    // step 2.
    EXPECT_EQ(a.Steps[1].Where, "phone A, step 2 (wait, line 10)");
    ASSERT_TRUE(a.Steps[2].Pose);
    // Compared by distance with a small tolerance instead of exactly, since the pose is held in
    // floats.
    EXPECT_LT(engine::Vector3::Distance(a.Steps[2].Pose->position, {0, 1.4f, -2}), 1e-6f);
    EXPECT_EQ(a.Steps[3].Kind, StepKind::Pinch);
    // A pinch keeps its "to" value in Until: the text opens from 80 to 160.
    EXPECT_EQ(a.Steps[3].Until, 160.0f);
    // The pinch gives no duration, so the reader has to fill one in.
    EXPECT_EQ(a.Steps[3].Seconds, 0.5f) << "the default";
    EXPECT_EQ(a.Steps[4].View, "CreationToolsView");
    EXPECT_EQ(a.Steps[4].Control, "Done");
    const ScenarioPhone& b = scenario.Phones[1];
    EXPECT_TRUE(b.StartViewpoint.empty());
    // The argument "@uploaded" is not taken as a literal id: it sets this flag, so the id can be
    // supplied once an upload has happened.
    EXPECT_TRUE(b.Steps[0].ArgumentIsUpload);
    // Two steps written on one line both report that line, here 17, so the step number is what
    // tells them apart.
    EXPECT_EQ(b.Steps[1].Line, 17);
    EXPECT_EQ(b.Steps[1].Shot, "found");
    EXPECT_EQ(b.Steps[2].Kind, StepKind::Fire);
    EXPECT_EQ(b.Steps[2].Name, "SkipPhotosphereSignal");
    EXPECT_EQ(b.ResolveError.x, 0.03f);
    EXPECT_EQ(a.ResolveError.x, 0.0f) << "resolves where the service says by default";
}

struct Malformed {
    const char* name;
    std::string steps;  // the steps of phone A, each on its own line from line 3
    std::string expected;
    // Kept last with a default, so that a case whose fault is on the first step's line can leave
    // it out.
    int line = 3;  // the line the error names
    friend void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }
};

// A scenario whose phone A has `steps`, one per line: line 3 holds the first.
std::string WithSteps(const std::string& steps) {
    return "{\"room\": \"LivingRoom\", \"phones\": [{\"name\": \"A\", \"start\": \"Door\",\n"
           "  \"steps\": [\n" +
           steps + "\n]}]}";
}

class MalformedScenarioTest : public ::testing::TestWithParam<Malformed> {};

// The expected text must follow the file name directly, which pins the start of the message and
// not just some part of it. An exception of another type is not caught here and fails the test
// through the framework.
TEST_P(MalformedScenarioTest, IsRefusedNamingTheStepAndItsLine) {
    try {
        (void)ReadScenario(WithSteps(GetParam().steps), "bad.json");
        FAIL() << "read without an error";
    } catch (const ScenarioError& error) {
        EXPECT_THAT(error.what(), HasSubstr("scenario bad.json: " + GetParam().expected));
        EXPECT_EQ(error.Line(), GetParam().line);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, MalformedScenarioTest,
    ::testing::Values(
        Malformed{"NoAction", R"({"hold": 1},
{"jump": 3})",
                  "phone A, step 2 (?, line 4): no action", 4},
        Malformed{"TwoActions", R"({"tap": [1, 2], "hold": 1})",
                  "phone A, step 1 (?, line 3): more than one action (hold, tap)"},
        Malformed{"UnknownSignal", R"({"hold": 1},
{"hold": 2},
{"wait": {"signal": "NoSuchSignal"}})",
                  "phone A, step 3 (wait, line 5): wait.signal: \"NoSuchSignal\" is not a signal",
                  5},
        Malformed{"TapNotAPoint", R"({"tap": "middle"})",
                  "phone A, step 1 (tap, line 3): tap: expected an array of 2 items, got a "
                  "string"},
        Malformed{"UnknownOption", R"({"drag": {"from": [0, 0], "to": [5, 5], "speed": 2}})",
                  "phone A, step 1 (drag, line 3): drag.speed: unknown key"},
        Malformed{"MissingOption", R"({"drag": {"from": [0, 0]}})",
                  "phone A, step 1 (drag, line 3): drag.to: missing"},
        // An element on a later line of its step is named with its own line.
        Malformed{"ElementOnALaterLine", R"({"drag": {"from": [0, 0],
  "to": [5, 5, 5]}})",
                  "phone A, step 1 (drag, line 3): drag.to (line 4): expected an array of 2 "
                  "items, got 3 items",
                  4},
        Malformed{"RepeatedKey", R"({"hold": 1},
{"tap": [1, 2], "tap": [3, 4]})",
                  "phone A, step 2 (tap, line 4): tap: repeated key", 4},
        Malformed{"TwoConditions", R"({"wait": {"scene": "Creation", "planes": 1}})",
                  "phone A, step 1 (wait, line 3): wait: a wait takes exactly one condition"},
        Malformed{"UnknownHostCall", R"({"wait": {"hostCall": "uploadEverything"}})",
                  "phone A, step 1 (wait, line 3): wait.hostCall: must be one of"},
        Malformed{"UnknownHostMessage", R"({"host": "DeleteSpray"})",
                  "phone A, step 1 (host, line 3): host: must be one of"},
        Malformed{"ScreenshotNameIsAPath", R"({"screenshot": "../../etc/x"})",
                  "phone A, step 1 (screenshot, line 3): screenshot: must be a name"},
        Malformed{"TokenGiven", R"({"host": "SetFirebaseToken", "argument": "abc"})",
                  "phone A, step 1 (host, line 3): argument: SetFirebaseToken sends the run's token"},
        Malformed{"NegativeHold", R"({"hold": -1})",
                  "phone A, step 1 (hold, line 3): hold: expected a number from 0 to 3600, got -1"},
        Malformed{"StepNotAnObject", R"([1, 2])",
                  "phone A, step 1 (?, line 3): a step must be an object"},
        Malformed{"BadCameraPath", R"({"camera": {"path": {"keys": [{"at": 2, "position": [0, 1, 0]}, {"at": 1, "position": [0, 1, 0]}]}}})",
                  "phone A, step 1 (camera, line 3): camera.path: camera path path: "},
        Malformed{"FireUnknownSignal", R"({"hold": 1},
{"fire": "NoSuchSignal"})",
                  "phone A, step 2 (fire, line 4): fire: must name a signal of the module's "
                  "catalogue that carries nothing",
                  4},
        // A signal with a payload cannot be made up by a scenario.
        Malformed{"FireSignalWithPayload", R"({"fire": "CloudAnchorHostSuccessSignal"})",
                  "phone A, step 1 (fire, line 3): fire: must name a signal"}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers faults that belong to no step, so the place is given by a phone or a key instead. Only
// the text is compared here, not Line().
TEST(ScenarioReaderTest, AMalformedFileIsRefusedNamingWhatIsWrong) {
    // A phone without a name is still called by a letter from its position, the first one A. That
    // is why the second phone's explicit "A" clashes with an unnamed first phone, and why messages
    // can say "phone A" where the text names none. Numeric cases sit outside the stated range: 20
    // for a limit of 10, and 10 for a minimum of 64.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{\"room\": \"LivingRoom\", \"phones\": [", "scenario bad.json: not valid JSON"},
        {"{\"room\": \"LivingRoom\",\n \"room\": \"StreetCorner\", \"phones\": []}",
         "scenario bad.json: room (line 2): repeated key"},
        {R"({"room": "LivingRoom", "phones": []})",
         "phones (line 1): expected an array of 1 to 8 items, got 0 items"},
        {R"({"phones": [{"start": "Door"}]})", "scenario bad.json: room (line 1): missing"},
        {R"({"room": "LivingRoom", "phones": [{"steps": []}]})",
         "scenario bad.json: phone A (line 1): start: missing"},
        {"{\"room\": \"LivingRoom\", \"phones\": [{\"start\": \"Door\"},\n {\"name\": \"A\", "
         "\"start\": \"Door\"}]}",
         "phone A (line 2): another phone is named \"A\""},
        {R"({"room": "LivingRoom", "phones": [{"start": "Door", "resolveError": [20, 0, 0]}]})",
         "phone A (line 1): resolveError[0]: expected a number from -10 to 10, got 20"},
        {R"({"room": "LivingRoom", "screen": [10, 10], "phones": [{"start": "Door"}]})",
         "screen[0] (line 1): expected an integer from 64 to 8192, got 10"},
        // A phone's name becomes its folder below the run's: a path is refused.
        {R"({"room": "LivingRoom", "phones": [{"name": "../../home", "start": "Door", "steps": []}]})",
         "phone A (line 1): name: must be a name of 1 to 32 letters"},
        // The run sets the addresses; a phone's build may only switch features.
        {R"({"room": "LivingRoom", "phones": [{"start": "Door", "projectConfiguration": {"ServerAddress": "http://elsewhere"}}]})",
         "phone A (line 1): projectConfiguration.ServerAddress: unknown key"},
        {R"({"room": "LivingRoom", "phones": [{"start": "Door", "projectConfiguration": {"AllowAnalytics": 1}}]})",
         "phone A (line 1): projectConfiguration.AllowAnalytics: expected true or false, got an integer"},
        {"{\"room\": \"LivingRoom\", \"phones\": [{\"name\": \"B\", \"start\": \"Door\",\n"
         "  \"steps\": [], \"steps\": []}]}",
         "phone B (line 1): steps (line 2): repeated key"},
    };
    for (const auto& [text, expected] : cases) {
        try {
            (void)ReadScenario(text, "bad.json");
            // Records the failure without leaving the test, so the remaining cases still run; FAIL
            // would end the loop at the first one.
            ADD_FAILURE() << "read without an error: " << text;
        } catch (const ScenarioError& error) {
            EXPECT_THAT(error.what(), HasSubstr(expected)) << text;
        }
    }
}

TEST(JsonLinesTest, LinesFollowStringsThatHoldBracketsQuotesAndNewlineEscapes) {
    const std::string text =
        "{\"a\": \"x{[\\\"\\n\",\n \"b\": [1,\n  {\"c\": \"]}\"},\n  true],\n \"d/e\": null,\n"
        " \"q\\\"\": 0}";
    const auto lines = JsonValueLines(text);
    EXPECT_EQ(lines.at(""), 1);
    EXPECT_EQ(lines.at("a"), 1);
    EXPECT_EQ(lines.at("b"), 2);
    EXPECT_EQ(lines.at("b[0]"), 2);
    EXPECT_EQ(lines.at("b[1]"), 3);
    EXPECT_EQ(lines.at("b[1].c"), 3);
    // Index 2 is found only if the "]}" inside the string before it was not taken for the end of
    // the object and the array.
    EXPECT_EQ(lines.at("b[2]"), 4);
    // A key that cannot stand as a plain name in a dotted path is written in brackets and quotes,
    // so "d/e" cannot be confused with other paths.
    EXPECT_EQ(lines.at("[\"d/e\"]"), 5);
    // Keys are named decoded, as the reader names them.
    EXPECT_EQ(lines.at("[\"q\\\"\"]"), 6);
}

}  // namespace
}  // namespace trelk::sim
