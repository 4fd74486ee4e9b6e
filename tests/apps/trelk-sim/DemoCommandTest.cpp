// `trelk-sim demo` as its users run it, on a small screen: the built-in scenario passes with
// every check held (phone A makes and publishes, phone B finds, likes and photographs) and the
// report says what was left out; a scenario whose phone A aims elsewhere, or whose phone B
// rebuilds the trelk off its place, fails that check and the demo exits non-zero; a malformed
// scenario is refused naming its step. The built-in and the phone B cases play the whole demo
// scenario, both phones, on a 180 x 390 screen (several seconds each): the demo itself belongs
// in the suite.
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
    // The checks of the report whose name contains `part`.
    std::vector<nlohmann::json> ChecksNamed(const nlohmann::json& report, const std::string& part) {
        std::vector<nlohmann::json> found;
        for (const auto& check : report["checks"]) {
            if (check["check"].get<std::string>().find(part) != std::string::npos) {
                found.push_back(check);
            }
        }
        return found;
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
    // The whole story ran: each check of it is there (and held, above), none is left unrun.
    for (const char* part :
         {"phone A's session anchor stands on the floor",
          "the content rebuilt on phone B stands at the same room poses as on phone A",
          "phone B's screenshot \"found\" shows the trelk's content",
          "phone B's screenshot \"photo\" shows the trelk's content",
          "phone B's screenshot \"video\" shows the trelk's video",
          "the photo is in phone B's gallery and shows the trelk's content",
          "the like put the trelk into the user's collection",
          "the record the host received reads back", "the sweep video decodes"}) {
        EXPECT_EQ(ChecksNamed(report, part).size(), 1u) << part;
    }
    EXPECT_TRUE(report["checksNotRun"].empty()) << report["checksNotRun"].dump(2);
    EXPECT_TRUE(report["leftOut"].empty()) << report["leftOut"].dump(2);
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
    // floor point the check computes. Phone A's steps after its anchor and phone B are left out:
    // this is about the anchor.
    nlohmann::json scenario = BuiltIn();
    scenario["phones"].erase(1);
    auto& steps = scenario["phones"][0]["steps"];
    bool changed = false;
    for (size_t i = 0; i < steps.size(); ++i) {
        auto& step = steps[i];
        if (step.contains("camera") && !changed) {
            step["camera"]["lookAt"] = {0.6, 0.75, 1.0};
            changed = true;
        }
        if (step.contains("wait") && step["wait"].contains("planes")) {
            step["wait"]["planes"] = 2;
        }
        if (step.contains("screenshot") && step["screenshot"] == "anchored") {
            steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(i) + 1, steps.end());
            break;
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

TEST_F(DemoCommandTest, AStickerThatPhoneBRebuildsOffItsPlaceFailsTheDemo) {
    // Phone B's cloud anchor resolves 3 cm off along the room's x axis, so every sticker it
    // rebuilds stands 3 cm from where phone A put it: the pose check fails, and only it.
    nlohmann::json scenario = BuiltIn();
    ASSERT_EQ(scenario["phones"].size(), 2u);
    scenario["phones"][1]["resolveError"] = {0.03, 0.0, 0.0};
    const ProgramResult result = Demo({"--scenario", Write(scenario).string()});
    EXPECT_EQ(result.Status, 1) << result.Out << result.Err;
    EXPECT_THAT(result.Out, HasSubstr("demo: FAILED"));
    const nlohmann::json report = Report();
    EXPECT_FALSE(report["passed"].get<bool>());
    const auto poses = ChecksNamed(report, "rebuilt on phone B stands at the same room poses");
    ASSERT_EQ(poses.size(), 1u) << report["checks"].dump(2);
    EXPECT_FALSE(poses[0]["held"].get<bool>());
    EXPECT_THAT(poses[0]["detail"].get<std::string>(), HasSubstr("3.00 cm"));
    for (const auto& check : report["checks"]) {
        if (check != poses[0]) {
            EXPECT_TRUE(check["held"].get<bool>()) << check.dump();
        }
    }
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
