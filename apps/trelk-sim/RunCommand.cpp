/*
 * Plays one scenario file from the command line and turns the outcome into files, printed lines
 * and an exit code. The options are parsed first, then the scenario is read and checked in full,
 * so a bad file is refused before the environment is set up or a phone starts. The run then
 * happens inside an environment that stays alive until the report has been written.
 */
#include "apps/trelk-sim/RunCommand.h"

#include "apps/trelk-sim/Scenario.h"
#include "apps/trelk-sim/ScenarioRunner.h"
#include "apps/trelk-sim/SimEnvironment.h"
#include "engine/base/SecretRedaction.h"

#include <fmt/core.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace trelk::sim {

namespace {

namespace fs = std::filesystem;

// 4 MiB, or 4,194,304 bytes; a file of exactly that size is still accepted.
constexpr size_t MaxScenarioBytes = 4 * 1024 * 1024;

void PrintRunUsage(std::FILE* to) {
    fmt::print(to,
               "usage: trelk-sim run SCENARIO.json [--out DIR] [--verbose]\n"
               "  --out DIR     where the report, screenshots and phone folders go\n"
               "                (default ./trelk-run)\n"
               "  --verbose     show the module's log lines on standard error\n"
               "The scenario format is described in the README (\"Scenarios\").\n");
}

}  // namespace

int RunRunCommand(const std::vector<std::string>& args) {
    std::optional<fs::path> file;
    fs::path out = "trelk-run";
    bool verbose = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            PrintRunUsage(stdout);
            return 0;
        }
        // An --out with nothing after it fails this test and falls through to the
        // incomplete-option message, as does a second scenario file.
        if (args[i] == "--out" && i + 1 < args.size()) {
            out = args[++i];
        } else if (args[i] == "--verbose") {
            verbose = true;
        } else if (!args[i].starts_with("--") && !file) {
            file = args[i];
        } else {
            fmt::print(stderr, "trelk-sim run: unknown or incomplete option '{}'\n", args[i]);
            PrintRunUsage(stderr);
            return 2;
        }
    }
    if (!file) {
        PrintRunUsage(stderr);
        return 2;
    }
    Scenario scenario;
    try {
        std::ifstream in(*file, std::ios::binary);
        if (!in) {
            fmt::print(stderr, "trelk-sim run: cannot read {}\n", file->string());
            return 2;
        }
        std::ostringstream text;
        text << in.rdbuf();
        if (text.str().size() > MaxScenarioBytes) {
            fmt::print(stderr, "trelk-sim run: {} is larger than {} bytes\n", file->string(),
                       MaxScenarioBytes);
            return 2;
        }
        scenario = ReadScenario(text.str(), file->filename().string());
    } catch (const ScenarioError& error) {
        fmt::print(stderr, "trelk-sim run: {}\n", error.what());
        return 2;
    }

    fmt::print("trelk-sim run: {} ({} phones)\n",
               scenario.Name.empty() ? file->filename().string() : scenario.Name,
               scenario.Phones.size());
    std::fflush(stdout);
    try {
        SimEnvironment environment(out, scenario.ScreenWidth, scenario.ScreenHeight, verbose);
        RunResult result;
        {
            // The runner and its environment struct end with this block, before the files are
            // written; the environment object stays, since its log is still needed below.
            RunEnvironment env = environment.Environment();
            // Made absolute first because a bare "demo.json" has an empty parent path; this way it
            // gives the current directory.
            env.ScenarioFolder = fs::absolute(*file).parent_path();
            ScenarioRunner runner(scenario, env);
            result = runner.Run();
        }
        WriteRunFiles(out, result, *environment.Log());
        // ordered_json keeps insertion order, so command, scenario and name come first in the
        // report; update would overwrite them if the result used the same keys.
        nlohmann::ordered_json report;
        report["command"] = "run";
        report["scenario"] = file->string();
        report["name"] = scenario.Name;
        report.update(RunResultJson(result, out));
        WriteJsonFile(out / "report.json", report);
        // An incomplete run still reaches this point, so its report is written before exit code 1;
        // an exception skips to the handler and gives 2.
        if (!result.Completed) {
            fmt::print("run: FAILED: {}\n", result.Failure);
            fmt::print(stderr, "trelk-sim run: {}\n", result.Failure);
        } else {
            fmt::print("run: every step ran\n");
        }
        fmt::print("report: {}\n", (out / "report.json").string());
        return result.Completed ? 0 : 1;
    } catch (const std::exception& error) {
        fmt::print(stderr, "trelk-sim run: {}\n", error.what());
        return 2;
    }
}

}  // namespace trelk::sim
