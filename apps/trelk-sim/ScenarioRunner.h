#pragma once
// Plays a scenario: each phone in turn (SimPhone), its steps in order, against one devserver.
// The host of each phone uploads what the module hands over with "goToPublish" before the next
// step runs. Waits step frames (fixed delta) until their condition holds, at most their limit
// of game seconds; a step that cannot be done ends the run with a message naming the phone,
// the step, its action and line. What happened is reported as events (printed as they happen)
// and collected in the result: host calls, uploads, screenshots and the time of each phone.

#include "apps/trelk-sim/HostUpload.h"
#include "apps/trelk-sim/Scenario.h"
#include "apps/trelk-sim/ScriptedHost.h"
#include "apps/trelk-sim/SimSupport.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trelk::sim {

class SimPhone;

struct RunEnvironment {
    // Where screenshots and the per-phone folders go.
    std::filesystem::path Out;
    std::filesystem::path Settings;
    std::filesystem::path Pack;
    // Sample rooms by name; a scenario's room that is a file path is read from there.
    std::filesystem::path Rooms;
    // Relative paths of the scenario (gallery picks) are taken from here.
    std::filesystem::path ScenarioFolder;
    // The devserver: "http://127.0.0.1:PORT" and its API prefix "/v1/".
    std::string Origin;
    std::string ApiVersion = "/v1/";
    bool ServesBundles = false;
    // The signed-in user's token (the devserver accepts it).
    std::string Token;
    std::shared_ptr<SimLogSink> Log;
    // Print each event as it happens (plain lines).
    bool PrintEvents = true;
};

// Calls back into whoever runs the scenario (the demo reads ground truth there).
struct RunHooks {
    // After each step that succeeded, while its phone lives.
    std::function<void(SimPhone&, const ScenarioStep&, size_t stepIndex)> AfterStep;
    // Before a phone's step begins (progress display).
    std::function<void(SimPhone&, const ScenarioStep&, size_t stepIndex)> BeforeStep;
    // When a phone's timeline ended (also after a failure), before the phone is torn down.
    std::function<void(SimPhone&)> PhoneEnded;
};

struct HostCallRecord {
    std::string Phone;
    int64_t Frame = 0;
    double Time = 0.0;
    std::string Method;
    std::vector<std::string> Arguments;
};

struct UploadRecord {
    std::string Phone;
    std::string RecordJson;
    UploadResult Result;
};

struct ScreenshotRecord {
    std::string Phone;
    std::string Name;
    std::filesystem::path Screen;
    std::filesystem::path Camera;  // empty when the phone had no camera picture yet
    double Time = 0.0;
};

struct PhoneTiming {
    std::string Phone;
    double WallSeconds = 0.0;
    double GameSeconds = 0.0;
    int64_t Frames = 0;
    // Peak resident memory of the process while the phone ran (kB), from /proc; and what the
    // process held as the phone started (the devserver, the graphics driver, libraries, and
    // whatever the phones before left), part of that peak.
    long PeakResidentKb = 0;
    long StartResidentKb = 0;
};

struct RunResult {
    // Every step of every phone ran.
    bool Completed = false;
    // "phone A, step 5 (wait, line 20): ...", when not completed.
    std::string Failure;
    std::vector<SimEvent> Events;
    std::vector<HostCallRecord> HostCalls;
    std::vector<UploadRecord> Uploads;
    std::vector<ScreenshotRecord> Screenshots;
    std::vector<PhoneTiming> Timings;
};

class ScenarioRunner {
public:
    ScenarioRunner(const Scenario& scenario, RunEnvironment environment, RunHooks hooks = {});
    ~ScenarioRunner();
    ScenarioRunner(const ScenarioRunner&) = delete;
    ScenarioRunner& operator=(const ScenarioRunner&) = delete;

    // Plays the whole scenario. Throws only for what is not the scenario's fault (an unusable
    // output folder, settings that cannot be read).
    RunResult Run();

private:
    class PhoneRun;

    const Scenario& _scenario;
    RunEnvironment _env;
    RunHooks _hooks;
};

// The settings folder `from` copied to `to`, with the current project configuration's
// "ServerAddress" set to `origin` and each of `switches` set as given. Throws
// std::runtime_error naming what cannot be read.
void CopySettingsForServer(const std::filesystem::path& from, const std::filesystem::path& to,
                           const std::string& origin, const std::string& apiVersion,
                           const std::map<std::string, bool>& switches = {});

// The peak resident memory of this process so far, in kB (0 when unknown).
[[nodiscard]] long PeakResidentKb();
// The resident memory of this process now, in kB (0 when unknown).
[[nodiscard]] long ResidentKb();

}  // namespace trelk::sim
