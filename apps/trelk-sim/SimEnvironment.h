#pragma once
// What `trelk-sim run` and `trelk-sim demo` set up around a scenario and write after it: the
// devserver in this process on a free loopback port (data in the output folder, the run's token
// accepted, the build's asset bundles served), the headless graphics device, and the run's
// files: the host calls and the analytics events as JSON lines, and the result as JSON.

#include "apps/trelk-sim/ScenarioRunner.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace trelk::devserver {
class DevServer;
}

namespace trelk::sim {

class SimEnvironment {
public:
    // Starts the devserver with its data in `out`/devserver (emptied first) and installs the
    // graphics device at the scenario's screen size. Throws when either cannot start.
    SimEnvironment(const std::filesystem::path& out, int screenWidth, int screenHeight,
                   bool verbose);
    ~SimEnvironment();
    SimEnvironment(const SimEnvironment&) = delete;
    SimEnvironment& operator=(const SimEnvironment&) = delete;

    // For the runner; Out is `out`.
    [[nodiscard]] RunEnvironment Environment() const;
    [[nodiscard]] devserver::DevServer& Server() { return *_server; }
    [[nodiscard]] const std::string& Token() const { return _token; }
    [[nodiscard]] const std::shared_ptr<SimLogSink>& Log() const { return _log; }

private:
    std::filesystem::path _out;
    std::string _token;
    std::shared_ptr<SimLogSink> _log;
    std::unique_ptr<ScopedSimLog> _attached;
    std::filesystem::path _bundles;
    std::unique_ptr<devserver::DevServer> _server;
};

// The run's files in `out`: "host-calls.jsonl" (every module-to-host call but "logEvent"),
// "analytics.jsonl" (the "logEvent" calls: name and data), "log.txt" (the module's lines).
// Returns the names written.
std::vector<std::string> WriteRunFiles(const std::filesystem::path& out, const RunResult& result,
                                       const SimLogSink& log);

// The result as JSON: completed, failure, events, uploads (without the record text), screenshots,
// timings. Paths relative to `out`.
[[nodiscard]] nlohmann::ordered_json RunResultJson(const RunResult& result,
                                                   const std::filesystem::path& out);

void WriteJsonFile(const std::filesystem::path& path, const nlohmann::ordered_json& json);

}  // namespace trelk::sim
