// `trelk-sim boot` as its users run it: the built binary, its output, report and exit code.
#include "tests/apps/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using Result = trelk::testing::ProgramResult;

// Runs the simulator's boot command as a child process and checks its exit status, printed events
// and JSON report. Printed output is cut down to event lines without frame numbers and matched as
// an ordered subsequence, so extra lines between the wanted ones do no harm. The tests cover a
// full pass, a run stopped before its first frame, ten repeated runs that must agree, and options
// that are refused. Exit status 0 means the script passed, 1 that a step did not happen, and 2
// that the options or settings were bad.
std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

Result RunSim(const std::vector<std::string>& args) {
    return trelk::testing::RunProgram(TRELK_SIM, args, TestName());
}

// The printed lines without their frame column ("[  12] "), in order.
std::vector<std::string> EventLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    // Turns "[  12] app: paused" into "app: paused". It is static because compiling a regex is
    // slow and the pattern does not change.
    static const std::regex framed(R"(^\[ *\d+\] (.*)$)");
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        // The whole line has to match, so lines without a frame column, such as the final verdict,
        // are dropped.
        if (std::regex_match(line, match, framed)) {
            lines.push_back(match[1]);
        }
    }
    return lines;
}

// Whether `wanted` occur in `lines` in this order (other lines may come between).
::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& wanted) {
    size_t at = 0;
    for (const std::string& want : wanted) {
        // Wanted texts are prefixes: rfind with position 0 gives 0 only if the line starts with
        // the text. That lets a caller leave out details at the end of a line.
        while (at < lines.size() && lines[at].rfind(want, 0) != 0) {
            ++at;
        }
        if (at == lines.size()) {
            return ::testing::AssertionFailure() << "no line starting '" << want << "' in order";
        }
        // Moves past the matched line, so a text wanted three times needs three separate lines.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// The scripted host's auth tokens have this shape; none may ever be printed or written.
const std::regex TokenShape("boot-[0-9a-f]{32}");

TEST(TrelkSimBoot, RunsTheWholeScriptAndPassesWithAReport) {
    const engine::testing::ScratchFolder scratch;
    // The test does not create this folder itself; the report is read back from it after the run.
    const fs::path outDir = scratch / "out";
    const Result result = RunSim({"boot", "--out", outDir.string()});
    // Stops here on failure with the tool's output, since the report checks below need a finished
    // run.
    ASSERT_EQ(result.Status, 0) << result.Out << result.Err;
    EXPECT_THAT(result.Out, HasSubstr("boot: passed, all 28 steps happened in order"));
    EXPECT_THAT(result.Out, HasSubstr("settings: "));

    const std::vector<std::string> lines = EventLines(result.Out);
    // Repeated entries matter. The init flow must finish after each of the three scenes, Creation,
    // Discovery and Creation again, and the exit reason must go from UserExit back to None.
    EXPECT_TRUE(InOrder(lines, {
                                   "host <- onUnityReady",
                                   "host -> SetFirebaseToken (argument not shown)",
                                   "host -> CreateSpray",
                                   "module: auth token received",
                                   "scene loaded: Creation",
                                   "module: the init flow finished",
                                   "user: back button (ExitArModuleSignal)",
                                   "scene loaded: ExitTransition",
                                   "host <- exitArScene",
                                   "check: exit reason is UserExit",
                                   "app: paused",
                                   "host <- logEvent Dev_ApplicationPaused",
                                   "app: resumed",
                                   "host <- onUnityReady",
                                   "host -> LiveViewSpray boot-trelk-1",
                                   "scene loaded: Discovery",
                                   "module: the init flow finished",
                                   "publish: no publishing flow yet",
                                   "host <- goToPublish (record JSON",
                                   "host -> CreateSpray",
                                   "scene loaded: ExitTransition",
                                   "scene loaded: Creation",
                                   "module: the init flow finished",
                                   "check: exit reason is None",
                                   "app: quits",
                                   "host <- logEvent Dev_UserWantsToQuit",
                                   "host <- logEvent Dev_AppQuitting",
                                   "check: the host heard Dev_ApplicationPaused",
                                   "check: the auth token is in none of the module's",
                               }));
    // Checked apart from the long list, which does not mention the Startup scene.
    EXPECT_TRUE(InOrder(lines, {"scene loaded: Startup", "scene loaded: Creation"}));

    const std::string reportText =
        trelk::testing::ReadWholeFile((outDir / "boot-report.json").string());
    const auto report = nlohmann::json::parse(reportText);
    EXPECT_EQ(report["command"], "boot");
    EXPECT_EQ(report["passed"], true);
    EXPECT_TRUE(report["missing"].empty());
    EXPECT_TRUE(report["unexpected"].empty());
    std::vector<std::string> steps;
    for (const auto& event : report["events"]) {
        steps.push_back(event["step"]);
        EXPECT_GE(event["frame"].get<int64_t>(), 0);
    }
    // The report lists analytics calls among its events but does not count them as expected steps,
    // so they must go before the two sizes are compared.
    std::erase(steps, "call:logEvent");  // analytics events are not steps
    EXPECT_EQ(steps.size(), report["expectedSteps"].size());
    // The token check has to come last, so that it covers what the earlier steps logged.
    EXPECT_EQ(steps.back(), "check:token-not-logged");
    EXPECT_FALSE(report["log"].empty());

    // Searches both output streams and the report file for the token shape anywhere in the text,
    // not just on event lines.
    for (const std::string* text : {&result.Out, &result.Err, &reportText}) {
        EXPECT_FALSE(std::regex_search(*text, TokenShape)) << *text;
    }
}

TEST(TrelkSimBoot, AStepThatDoesNotHappenFailsNamingWhatIsMissing) {
    // No frames allowed: the module never gets to handle the host's messages.
    const Result result = RunSim({"boot", "--frame-limit", "0"});
    // Status 1 marks a script that ran and failed, as opposed to 2 for options that are refused.
    EXPECT_EQ(result.Status, 1) << result.Out << result.Err;
    // The first four steps happen even with no frames. The fifth is the first that needs the
    // module to act, so the failure is reported there.
    EXPECT_THAT(result.Out,
                HasSubstr("boot: FAILED at step 5 of 28: expected module:token-received, saw "
                          "nothing"));
    // The steps after the failed one are listed as missing too, each on its own indented line,
    // down to the last.
    EXPECT_THAT(result.Out, HasSubstr("  missing: scene:Creation\n"));
    EXPECT_THAT(result.Out, HasSubstr("  missing: check:token-not-logged\n"));
    EXPECT_THAT(result.Out, ::testing::Not(HasSubstr("boot: passed")));
    EXPECT_FALSE(std::regex_search(result.Out + result.Err, TokenShape));
}

// The script waits for what it needs (a scene's init flow, a host call), so runs with the same
// inputs give the same events, whatever the workers' timing.
TEST(TrelkSimBoot, RunsWithTheSameInputsGiveTheSameEvents) {
    std::vector<std::string> first;
    for (int run = 0; run < 10; ++run) {
        // A new folder for each run, so a report left by an earlier run can't be read by mistake.
        const engine::testing::ScratchFolder scratch;
        const fs::path outDir = scratch / "out";
        const Result result = RunSim({"boot", "--out", outDir.string()});
        ASSERT_EQ(result.Status, 0) << "run " << run << "\n" << result.Out << result.Err;
        const auto report = nlohmann::json::parse(
            trelk::testing::ReadWholeFile((outDir / "boot-report.json").string()));
        std::vector<std::string> events;
        for (const auto& event : report["events"]) {
            // Only the kind and text are compared. Frame numbers are left out because worker
            // timing may shift them without changing the order of events.
            events.push_back(event["kind"].get<std::string>() + " | " +
                             event["text"].get<std::string>());
        }
        // The first run is the reference for the other nine. Its count of three finished init
        // flows guards against ten runs that agree only because they all lack the same events.
        if (run == 0) {
            first = events;
            EXPECT_EQ(
                std::count(first.begin(), first.end(),
                           "module | module: the init flow finished (AppInitViewHiddenSignal)"),
                3);
        } else {
            EXPECT_EQ(events, first) << "run " << run;
        }
    }
}

TEST(TrelkSimBoot, BadOptionsAndSettingsExitWith2AndSayWhy) {
    const fs::path empty = fs::path(TestName() + ".settings");
    // Clears what an earlier run may have left, then creates the folder again, so the settings
    // path exists but has nothing in it.
    fs::remove_all(empty);
    fs::create_directories(empty);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // An unknown option and a known one without its value share one message. The number error
    // repeats both the allowed range and the rejected text.
    const Case cases[] = {
        {{"boot", "--frames", "3"}, "unknown or incomplete option '--frames'"},
        {{"boot", "--out"}, "unknown or incomplete option '--out'"},
        {{"boot", "--frame-limit", "-4"}, "--frame-limit takes 0..100000000, not '-4'"},
        {{"boot", "--settings", empty.string()}, "trelk-sim boot: settings: "},
    };
    for (const Case& c : cases) {
        const Result result = RunSim(c.args);
        EXPECT_EQ(result.Status, 2) << ::testing::PrintToString(c.args);
        EXPECT_THAT(result.Err, HasSubstr(c.message)) << ::testing::PrintToString(c.args);
        // Bad input must be refused before the script gets as far as loading the Creation scene.
        EXPECT_THAT(result.Out, ::testing::Not(HasSubstr("scene loaded: Creation")));
    }
}

}  // namespace
