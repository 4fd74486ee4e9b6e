// `trelk-sim demo` as its users run it, on a small screen: the built-in scenario passes with
// every check held and the report says what could not run; a scenario whose phone aims
// elsewhere fails a check and the demo exits non-zero; a malformed scenario is refused naming
// its step. The first two play the whole demo scenario on a 180 x 390 screen (several seconds
// each): the demo itself belongs in the suite.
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
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using trelk::testing::ProgramResult;
using trelk::testing::ReadWholeFile;

class DemoCommandTest : public ::testing::Test {
protected:
    ProgramResult Demo(std::vector<std::string> args) {
        args.insert(args.begin(), {"demo", "--out", (folder / "out").string(), "--screen",
                                   "180x390"});
        return trelk::testing::RunProgram(TRELK_SIM, args, (folder / "capture").string());
    }
    nlohmann::json Report() {
        return nlohmann::json::parse(ReadWholeFile((folder / "out" / "report.json").string()));
    }
    nlohmann::json BuiltIn() {
        const ProgramResult printed = trelk::testing::RunProgram(
            TRELK_SIM, {"demo", "--print-scenario"}, (folder / "print").string());
        return nlohmann::json::parse(printed.Out);
    }
    fs::path Write(const nlohmann::json& scenario) {
        const fs::path file = folder / "scenario.json";
        std::ofstream(file, std::ios::binary) << scenario.dump(2);
        return file;
    }

    engine::testing::ScratchFolder scratch;
    fs::path folder = scratch.Path();
};

TEST_F(DemoCommandTest, TheBuiltInScenarioPassesWithEveryCheckHeld) {
    const ProgramResult result = Demo({});
    ASSERT_EQ(result.Status, 0) << result.Out << result.Err;
    EXPECT_THAT(result.Out, HasSubstr("demo: passed"));
    const nlohmann::json report = Report();
    EXPECT_TRUE(report["passed"].get<bool>());
    ASSERT_GE(report["checks"].size(), 3u);
    for (const auto& check : report["checks"]) {
        EXPECT_TRUE(check["held"].get<bool>()) << check.dump();
    }
    // What could not run is said, not counted as held.
    EXPECT_FALSE(report["checksNotRun"].empty());
    EXPECT_FALSE(report["leftOut"].empty());
    ASSERT_FALSE(report["phases"].empty());
    for (const auto& phase : report["phases"]) {
        EXPECT_GT(phase["wallSeconds"].get<double>(), 0.0) << phase.dump();
    }
    ASSERT_FALSE(report["screenshots"].empty());
    for (const auto& shot : report["screenshots"]) {
        EXPECT_TRUE(fs::exists(folder / "out" / shot["screen"].get<std::string>()));
    }
    EXPECT_THAT(ReadWholeFile((folder / "out" / "report.md").string()), HasSubstr("## Checks"));
    EXPECT_TRUE(fs::exists(folder / "out" / "analytics.jsonl"));
}

TEST_F(DemoCommandTest, AnAnchorThatIsNotWhereTheDemoExpectsItFailsTheDemo) {
    // Phone A aims at the table top instead of the floor: the anchor lands there, not on the
    // floor point the check computes.
    nlohmann::json scenario = BuiltIn();
    bool changed = false;
    for (auto& step : scenario["phones"][0]["steps"]) {
        if (step.contains("camera")) {
            step["camera"]["lookAt"] = {0.6, 0.75, 1.0};
            changed = true;
        }
        if (step.contains("wait") && step["wait"].contains("planes")) {
            step["wait"]["planes"] = 2;
        }
    }
    ASSERT_TRUE(changed) << "the built-in scenario has no camera step to change";
    const ProgramResult result = Demo({"--scenario", Write(scenario).string()});
    EXPECT_EQ(result.Status, 1) << result.Out << result.Err;
    EXPECT_THAT(result.Out, HasSubstr("demo: FAILED"));
    const nlohmann::json report = Report();
    EXPECT_FALSE(report["passed"].get<bool>());
    bool anchorCheckFailed = false;
    for (const auto& check : report["checks"]) {
        if (check["check"].get<std::string>().find("session anchor stands on the floor") !=
            std::string::npos) {
            anchorCheckFailed = !check["held"].get<bool>();
        }
    }
    EXPECT_TRUE(anchorCheckFailed) << report["checks"].dump(2);
}

TEST_F(DemoCommandTest, AMalformedScenarioIsRefusedNamingItsStep) {
    nlohmann::json scenario = BuiltIn();
    scenario["phones"][0]["steps"][2] = {{"press", {{"view", "AppInitView"}}}};
    const ProgramResult result = Demo({"--scenario", Write(scenario).string()});
    EXPECT_EQ(result.Status, 2) << result.Out << result.Err;
    EXPECT_THAT(result.Err, HasSubstr("phone A, step 3 (press, line "));
    EXPECT_THAT(result.Err, ContainsRegex(R"(\): press\.button( \(line [0-9]+\))?: missing)"));
}

}  // namespace
