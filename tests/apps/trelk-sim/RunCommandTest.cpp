// `trelk-sim run` as its users run it: the built binary on scenario files, its output, report
// and exit code. The example scenario of the source tree runs to its end; scenarios that name
// what does not exist, or wait for what never comes, fail naming the step and its line.
#include "tests/apps/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using trelk::testing::ProgramResult;
using trelk::testing::ReadWholeFile;

// Runs the simulator binary on one scenario file at a time and judges it from outside, by exit
// status, captured output and the files left in the out folder. Write puts the scenario text into
// the scratch folder, Run hands that path to the binary, and Report parses the report.json the run
// left, so Report has to come after Run. The status tells three outcomes apart: 0 when the
// scenario ran to its end, 1 when a step failed while running, and 2 when the file was refused. A
// run that fails with 1 still writes its report, while a refused file leaves none.
class RunCommandTest : public ::testing::Test {
protected:
    ProgramResult Run(const fs::path& scenario) {
        return trelk::testing::RunProgram(
            TRELK_SIM, {"run", scenario.string(), "--out", (folder / "out").string()},
            (folder / "capture").string());
    }
    // The stream is a temporary, so it is flushed and closed before the path is returned to a
    // caller that starts the program on it. The fixed file name matters too: it appears in error
    // texts as "scenario scenario.json", and a second call overwrites the first file.
    fs::path Write(const std::string& text) {
        const fs::path file = folder / "scenario.json";
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    nlohmann::json Report() {
        return nlohmann::json::parse(ReadWholeFile((folder / "out" / "report.json").string()));
    }

    engine::testing::ScratchFolder scratch;
    // Must stay declared after scratch, because members are initialised in declaration order and
    // this one calls scratch.Path().
    fs::path folder = scratch.Path();
};

TEST_F(RunCommandTest, TheExampleScenarioAnchorsOnTheFloorAndReportsWhatHappened) {
    const ProgramResult result =
        Run(fs::path(TRELK_SOURCE_DIR) / "apps/trelk-sim/scenarios/anchor-on-the-floor.json");
    ASSERT_EQ(result.Status, 0) << result.Out << result.Err;
    EXPECT_THAT(result.Out, HasSubstr("[A] waited for the signal SessionAnchorGeneratedSignal"));
    const nlohmann::json report = Report();
    EXPECT_TRUE(report["completed"].get<bool>());
    // An assertion that stops the test, since the lines below read element 0 and indexing past the
    // end of a const JSON array is undefined.
    ASSERT_EQ(report["screenshots"].size(), 1u);
    EXPECT_TRUE(fs::exists(folder / "out" / report["screenshots"][0]["screen"].get<std::string>()));
    EXPECT_TRUE(fs::exists(folder / "out" / report["screenshots"][0]["camera"].get<std::string>()));
    // The host heard the module and the analytics event of the tap on the plane.
    EXPECT_THAT(ReadWholeFile((folder / "out" / "host-calls.jsonl").string()),
                HasSubstr("\"method\":\"onUnityReady\""));
    EXPECT_THAT(ReadWholeFile((folder / "out" / "analytics.jsonl").string()),
                HasSubstr("\"event\":\"create_trelk_plane_inside_tapped\""));
    ASSERT_EQ(report["phones"].size(), 1u);
    EXPECT_GT(report["phones"][0]["frames"].get<int>(), 0);
}

struct RunFailure {
    // Becomes the last part of the test's name through the generator at the end of the table, so
    // it must be unique and hold only letters, digits and underscores.
    const char* name;
    std::string steps;  // phone A's steps after the start-up ones; the first stands on line 9
    std::string expected;
    friend void PrintTo(const RunFailure& f, std::ostream* os) { *os << f.name; }
};

// Phone A with the token and a create command, then `steps`.
std::string Scenario(const std::string& steps) {
    return "{\"room\": \"LivingRoom\", \"screen\": [180, 390], \"waitLimitSeconds\": 30,\n"
           " \"phones\": [{\"name\": \"A\", \"start\": \"Door\", \"scannedBefore\": true,\n"
           "  \"steps\": [\n"
           "    {\"wait\": {\"hostCall\": \"onUnityReady\"}},\n"
           "    {\"host\": \"SetFirebaseToken\"},\n"
           "    {\"host\": \"CreateSpray\"},\n"
           "    {\"wait\": {\"signal\": \"AppInitViewHiddenSignal\"}},\n"
           "    {\"hold\": 0.1},\n" +
           steps + "\n]}]}";
}

// Takes the parameter through WithParamInterface, because RunCommandTest already derives from Test
// and TestWithParam would bring in a second Test base.
class RunFailureTest : public RunCommandTest, public ::testing::WithParamInterface<RunFailure> {};

TEST_P(RunFailureTest, FailsWithExitOneNamingTheStepAndItsLine) {
    const ProgramResult result = Run(Write(Scenario(GetParam().steps)));
    EXPECT_EQ(result.Status, 1) << result.Out << result.Err;
    EXPECT_THAT(result.Err, HasSubstr(GetParam().expected));
    // The failed run must tell the same story twice: the message on the error stream is also the
    // report's "failure".
    const nlohmann::json report = Report();
    EXPECT_FALSE(report["completed"].get<bool>());
    EXPECT_THAT(report["failure"].get<std::string>(), HasSubstr(GetParam().expected));
}

// Every scenario here is well formed, so it gets past the reader and fails only when step 6 runs.
// The short "within" values bound the wait to 1 or 2 seconds instead of the scenario's limit of
// 30. The tap at (500, 20) is off the screen by its x alone, as 500 exceeds the width of 180.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, RunFailureTest,
    ::testing::Values(
        RunFailure{"UnknownView", R"(    {"press": {"view": "NoSuchView", "button": "Done", "within": 1}})",
                   "phone A, step 6 (press, line 9): no view named \"NoSuchView\" exists in "
                   "the scene Creation"},
        RunFailure{"UnknownButton", R"(    {"press": {"view": "AppInitView", "button": "Nope", "within": 1}})",
                   "phone A, step 6 (press, line 9): the view \"AppInitView\" "},
        RunFailure{"ConditionNeverComes",
                   R"(    {"wait": {"signal": "StartPublishFlowSignal", "within": 2}})",
                   "phone A, step 6 (wait, line 9): waited 2 game seconds for the signal "
                   "StartPublishFlowSignal; it never came"},
        RunFailure{"UnknownViewpoint", R"(    {"camera": {"viewpoint": "Attic"}})",
                   "phone A, step 6 (camera, line 9): the room has no viewpoint \"Attic\""},
        // A phone that opens "the trelk just uploaded" when nothing was.
        RunFailure{"OpensAnUploadThatNeverHappened",
                   R"(    {"host": "LiveViewSpray", "argument": "@uploaded"})",
                   "phone A, step 6 (host, line 9): \"@uploaded\" names the last upload's "
                   "trelk id, but no upload of this run succeeded"},
        RunFailure{"TapOffTheScreen", R"(    {"tap": [500, 20]})",
                   "phone A, step 6 (tap, line 9): (500, 20) lies outside the 180 x 390 "
                   "screen"}),
    [](const auto& info) { return std::string(info.param.name); });

// One step holding both a tap and a wait makes the whole file unreadable, so the five valid steps
// before it do not run either. The action shows as "?" because two keys compete for it.
TEST_F(RunCommandTest, AFileThatCannotBeReadExitsTwoNamingTheLine) {
    const ProgramResult result = Run(Write(Scenario(R"(    {"tap": [1, 2], "wait": {}})")));
    EXPECT_EQ(result.Status, 2) << result.Out << result.Err;
    EXPECT_THAT(result.Err, HasSubstr("scenario scenario.json: phone A, step 6 (?, line 9): more "
                                      "than one action"));
    EXPECT_FALSE(fs::exists(folder / "out" / "report.json")) << "nothing ran";
}

}  // namespace
