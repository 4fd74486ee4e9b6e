#include "apps/trelk-sim/BootCommand.h"

#include "apps/trelk-devserver/BackendRecords.h"
#include "apps/trelk-devserver/DevServer.h"
#include "apps/trelk-sim/ScriptedHost.h"
#include "apps/trelk-sim/SimSupport.h"
#include "engine/base/Screen.h"
#include "engine/base/SecretRedaction.h"
#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/di/SignalBus.h"
#include "engine/render/EglPlatform.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/scene/Scene.h"
#include "module/core/AppController.h"
#include "module/core/AssetCatalogInstaller.h"
#include "module/core/IActiveTrelkIdHolder.h"
#include "module/core/NativeAPIManagerEditor.h"
#include "module/core/ProjectConfigurationManager.h"
#include "module/core/SettingsLoader.h"
#include "module/core/TrelkConstants.h"
#include "module/core/TrelkModule.h"
#include "module/core/TrelkSignals.h"
#include "module/records/RecordJson.h"
#include "module/records/TrelkData.h"
#include "module/scenes/TrelkRuntime.h"

#include <fmt/core.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace trelk::sim {

namespace {

namespace fs = std::filesystem;

// The trelk the scripted host asks to see.
constexpr std::string_view DiscoverTrelkId = "boot-trelk-1";
// Frames allowed for each condition. Frames run unpaced while loads finish in real time on
// workers, so this is generous: it only bounds a run whose condition never comes.
constexpr int DefaultFrameLimit = 2'000'000;
constexpr const char* ReportFileName = "boot-report.json";

struct BootOptions {
    fs::path settings;
    // The asset catalogue's folder (the generated pack).
    fs::path pack;
    fs::path out;
    // Frames allowed for each step to happen.
    int frameLimit = DefaultFrameLimit;
    bool verbose = false;
};

// The run passes when exactly these steps happen, group after group (host calls to "logEvent"
// and "getSafeInsets" aside). Steps of one group may come in any order: the module tells the host
// it is ready while the start-up scene is still being built, or just after, depending on how long
// its asset release pass takes.
using StepGroup = std::vector<std::string>;

const std::vector<StepGroup>& ExpectedGroups() {
    static const std::vector<StepGroup> groups = {
        {"scene:Startup", "call:onUnityReady", "message:SetFirebaseToken", "message:CreateSpray"},
        {"module:token-received"},
        {"scene:Creation"},
        {"module:init-view-hidden"},
        {"user:exit"},
        {"scene:ExitTransition"},
        {"call:exitArScene"},
        {"check:exit-reason=UserExit"},
        {"app:pause"},
        {"app:resume"},
        {"call:onUnityReady"},
        {"message:LiveViewSpray"},
        {"scene:Discovery"},
        {"module:init-view-hidden"},
        {"check:active-trelk"},
        {"user:publish"},
        {"call:goToPublish"},
        {"message:CreateSpray"},
        {"scene:ExitTransition"},
        {"scene:Creation"},
        {"module:init-view-hidden"},
        {"check:exit-reason=None"},
        {"app:quit"},
        {"check:lifecycle-events"},
        {"check:token-not-logged"},
    };
    return groups;
}

std::vector<std::string> ExpectedSteps() {
    std::vector<std::string> steps;
    for (const StepGroup& group : ExpectedGroups()) {
        steps.insert(steps.end(), group.begin(), group.end());
    }
    return steps;
}

bool CountsAsStep(const SimEvent& event) {
    return event.step != "call:logEvent" && event.step != "call:getSafeInsets";
}

// The stand-in publish's record: a title, the format version and a fixed time, no content; enough
// for the host to see a record arrive, and the same in every run.
std::string MakePublishRecord() {
    TrelkData record;
    record.Title = "trelk-sim boot";
    record.DataVersion = std::string(TrelkConstants::TemplatesDataVersion);
    record.CreatedAt = DateTime::FromParts(2024, 5, 1, 10, 0, 0, 0, DateTimeKind::Utc);
    record.UpdatedAt = record.CreatedAt;
    return ToJson(record);
}

void PrintBootUsage(std::FILE* to) {
    fmt::print(to,
               "usage: trelk-sim boot [--settings DIR] [--pack DIR] [--out DIR] [--frame-limit N]\n"
               "                      [--verbose]\n"
               "  --settings DIR     settings folder of the asset pack (default: the repository's\n"
               "                     assets/settings)\n"
               "  --pack DIR         the asset catalogue's folder (default: the build's generated\n"
               "                     assets/pack)\n"
               "  --out DIR          write {} there (created when missing)\n"
               "  --frame-limit N    frames allowed for each step (default {})\n"
               "  --verbose          show the module's log lines on standard error\n",
               ReportFileName, DefaultFrameLimit);
}

std::optional<BootOptions> ParseOptions(const std::vector<std::string>& args) {
    BootOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--settings" && hasValue) {
            options.settings = args[++i];
        } else if (arg == "--pack" && hasValue) {
            options.pack = args[++i];
        } else if (arg == "--out" && hasValue) {
            options.out = args[++i];
        } else if (arg == "--frame-limit" && hasValue) {
            const std::string& text = args[++i];
            char* end = nullptr;
            const long value = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || value < 0 || value > 100'000'000) {
                fmt::print(stderr, "trelk-sim boot: --frame-limit takes 0..100000000, not '{}'\n",
                           text);
                return std::nullopt;
            }
            options.frameLimit = static_cast<int>(value);
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else {
            fmt::print(stderr, "trelk-sim boot: unknown or incomplete option '{}'\n", arg);
            return std::nullopt;
        }
    }
    if (options.settings.empty()) {
        options.settings = FindSettingsFolder();
    }
    if (options.pack.empty()) {
        options.pack = FindPackFolder();
    }
    return options;
}

// One run: the runtime, the module, the scripted host and the user's two actions, and the
// events they produce. The log sink must be attached for the whole run.
class BootRun {
public:
    BootRun(const BootOptions& options, std::string token, const fs::path& scratch,
            const SimLogSink& log)
        : _options(options),
          _token(std::move(token)),
          _log(log),
          _host([this](const SimEvent& event) { OnHost(event); }) {
        _moduleOptions.SettingsFolder = options.settings;
        _moduleOptions.AssetCatalogFolder = options.pack;
        _moduleOptions.PreferencesFile = scratch / "preferences.sqlite";
        _moduleOptions.TemporaryCacheFolder = scratch / "cache";
        _backendFolder = scratch / "backend";
        _moduleOptions.NativeApi = [this] {
            auto bridge = std::make_unique<NativeAPIManagerEditor>();
            _host.Attach(*bridge);
            _bridge = bridge.get();
            return std::unique_ptr<INativeAPIManager>(std::move(bridge));
        };
    }

    ~BootRun() { ShutDown(); }
    BootRun(const BootRun&) = delete;
    BootRun& operator=(const BootRun&) = delete;

    // Plays the script until a step does not happen within the frame limit. Throws
    // SettingsError or PreferencesError when the module cannot start.
    void Play() {
        // The host's side: what it answers to each call of the module.
        _host.AnswerNextCall("onUnityReady",
                             {{"SetFirebaseToken", _token, true}, {"CreateSpray", "", false}});
        _host.AnswerNextCall("onUnityReady", {{"LiveViewSpray", std::string(DiscoverTrelkId)}});
        _host.AnswerNextCall("goToPublish", {{"CreateSpray", ""}});

        // The backend the discovery scene downloads the trelk from, holding that one trelk.
        devserver::DevServerOptions backend;
        backend.DataDir = _backendFolder;
        backend.Tokens = {_token};
        _backend = std::make_unique<devserver::DevServer>(backend);
        _backend->Start();
        TrelkData discovered;
        discovered.Id = std::string(DiscoverTrelkId);
        discovered.Title = "trelk-sim boot discovery";
        _backend->Database().InsertSpray(std::string(DiscoverTrelkId), "boot-maker",
                                         devserver::ToBackendJson(discovered), {});

        TrelkRuntimeOptions options;
        options.Module = _moduleOptions;
        options.WorkersInLockstep = true;  // the same run prints the same frames every time
        _runtime = std::make_unique<TrelkRuntime>(std::move(options));
        _sceneListener = _runtime->Scenes().SceneLoaded().Subscribe([this](engine::Scene& scene) {
            Add("scene", "scene:" + scene.Name(), "scene loaded: " + scene.Name());
        });
        _runtime->Start();
        _module = &_runtime->Module();
        ProjectConfiguration configuration;
        configuration.ServerAddress = _backend->Origin();
        configuration.ApiVersion = backend.ApiVersion;
        _module->AppContext().Resolve<ProjectConfigurationManager>().SetCurrentConfiguration(
            configuration);
        _app = &_module->AppContext().Resolve<AppController>();
        engine::SignalBus& bus = _module->AppContext().Resolve<engine::SignalBus>();
        using TokenSignal = TrelkSignals::Networking::FirebaseAccessTokenRefreshedSignal;
        _tokenSubscription = bus.Subscribe<TokenSignal>([this](const TokenSignal& signal) {
            if (signal.AccessToken == _token) {
                Add("module", "module:token-received",
                    "module: auth token received (FirebaseAccessTokenRefreshedSignal)");
            } else {
                Add("module", "module:token-altered", "module: the auth token arrived altered");
            }
        });

        using InitViewHidden = TrelkSignals::Core::AppInitViewHiddenSignal;
        _initViewSubscription = bus.Subscribe<InitViewHidden>([this](const InitViewHidden&) {
            Add("module", "module:init-view-hidden",
                "module: the init flow finished (AppInitViewHiddenSignal)");
        });

        // Start-up, the token and the first creation; the user acts once the scene's init flow
        // has finished.
        if (!WaitFor("module:init-view-hidden", 1, "the creation scene's init flow")) {
            return;
        }

        // The user leaves with nothing to lose (the back button). The host shows its own screens
        // meanwhile: the app goes to the background and comes back, and the module, told so,
        // announces again that it can take a command; the host answers with a discover command.
        Add("user", "user:exit", "user: back button (ExitArModuleSignal)");
        bus.Fire(TrelkSignals::Core::ExitArModuleSignal{});
        if (!WaitFor("call:exitArScene", 1, "the host's exitArScene")) {
            return;
        }
        Add("app", "app:pause", "app: paused");
        _runtime->Lifecycle().RaisePause(true);
        _runtime->Step();
        Add("app", "app:resume", "app: resumed");
        _runtime->Lifecycle().RaisePause(false);
        if (!WaitFor("module:init-view-hidden", 2, "the discovery scene's init flow")) {
            return;
        }
        const std::optional<std::string> id =
            _module->AppContext().Resolve<IActiveTrelkIdHolder>().ActiveTrelkId();
        if (id == DiscoverTrelkId) {
            Add("check", "check:active-trelk",
                fmt::format("check: the active trelk is {}", DiscoverTrelkId));
        } else {
            Add("check", "check:active-trelk-wrong",
                fmt::format("check: the active trelk is {}, not {}", id.value_or("(none)"),
                            DiscoverTrelkId));
        }

        // The publishing flow's hand-over, played by the script until that flow exists.
        Add("user", "user:publish",
            "publish: no publishing flow yet; the script stands in for it: exit reason Publish, "
            "then the host's goToPublish with a small record");
        _app->SetExitReason(ExitReason::Publish);
        _module->AppContext().Resolve<INativeAPIManager>().GoToPublish(MakePublishRecord());
        if (!WaitFor("module:init-view-hidden", 3, "the second creation scene's init flow")) {
            return;
        }
        AddExitReasonCheck();

        // The app ends: the module hears the quit request and the quit.
        Add("app", "app:quit", "app: quits");
        if (!_runtime->Lifecycle().Quit()) {
            Add("check", "check:quit-refused", "check: the module refused the quit");
        }
        AddLifecycleEventsCheck();

        // Last, so that the module's teardown lines are searched too. Their number is left out
        // of the text: the engine's end cancels asset loads still on workers, and how many are
        // still there (each with a line) depends on the machine's load, not on the inputs.
        ShutDown();
        if (_log.SawSecret()) {
            Add("check", "check:token-logged",
                "check: the auth token reached the module's log (masked in the report)");
        } else {
            Add("check", "check:token-not-logged",
                "check: the auth token is in none of the module's log lines");
        }
    }

    [[nodiscard]] const std::vector<SimEvent>& Events() const { return _events; }
    [[nodiscard]] const std::string& GaveUp() const { return _gaveUp; }

private:
    void ShutDown() {
        _tokenSubscription = {};
        _initViewSubscription = {};
        _bridge = nullptr;
        _host.Detach();
        _sceneListener.Release();
        _app = nullptr;
        _module = nullptr;
        _runtime.reset();
    }

    // Steps frames until `step` has happened `times` times in all, at most the frame limit; a
    // limit reached is noted (naming `what`) and ends the script.
    bool WaitFor(const std::string& step, int times, const std::string& what) {
        const auto done = [&] {
            int seen = 0;
            for (const SimEvent& event : _events) {
                seen += event.step == step ? 1 : 0;
            }
            return seen >= times;
        };
        // Frames run unpaced; loads on workers finish in real time meanwhile, so the thread
        // gives way between frames.
        for (int frame = 0; frame < _options.frameLimit && !done(); ++frame) {
            _runtime->Step();
            std::this_thread::yield();
        }
        const bool happened = done();
        if (!happened) {
            _gaveUp = fmt::format("gave up after {} frames waiting for {} ({})",
                                  _options.frameLimit, what, step);
        }
        return happened;
    }

    // The lifecycle moments of the run reached the host as analytics events, in order.
    void AddLifecycleEventsCheck() {
        static const std::vector<std::string> expected = {"Dev_ApplicationPaused",
                                                          "Dev_ApplicationResumed",
                                                          "Dev_UserWantsToQuit", "Dev_AppQuitting"};
        std::vector<std::string> seen;
        if (_bridge == nullptr) {
            return;
        }
        for (const HostCall& call : _bridge->Calls()) {
            if (call.method == "logEvent" && !call.arguments.empty() &&
                call.arguments.front().rfind("Dev_", 0) == 0) {
                seen.push_back(call.arguments.front());
            }
        }
        if (seen == expected) {
            Add("check", "check:lifecycle-events",
                fmt::format("check: the host heard {}", fmt::join(expected, ", ")));
        } else {
            Add("check", "check:lifecycle-events-wrong",
                fmt::format("check: the host heard {}, not {}", fmt::join(seen, ", "),
                            fmt::join(expected, ", ")));
        }
    }

    void OnHost(const SimEvent& event) {
        Add(event);
        // The exit reason must already say why the module left when the host hears of it.
        if (event.step == "call:exitArScene" && _app != nullptr) {
            AddExitReasonCheck();
        }
    }

    void AddExitReasonCheck() {
        const std::string reason(ToString(_app->GetExitReason()));
        Add("check", "check:exit-reason=" + reason, "check: exit reason is " + reason);
    }

    void Add(std::string kind, std::string step, std::string text) {
        Add(SimEvent{std::move(kind), std::move(step), std::move(text), engine::Time::FrameCount(),
                     engine::Time::GetTime()});
    }

    void Add(SimEvent event) {
        fmt::print("[{:>4}] {}\n", event.frame, event.text);
        std::fflush(stdout);
        _events.push_back(std::move(event));
    }

    const BootOptions& _options;
    const std::string _token;
    const SimLogSink& _log;
    TrelkModuleOptions _moduleOptions;
    fs::path _backendFolder;
    // Outlives the module, whose requests may still be in flight when it ends.
    std::unique_ptr<devserver::DevServer> _backend;
    ScriptedHost _host;
    std::unique_ptr<TrelkRuntime> _runtime;
    TrelkModule* _module = nullptr;
    AppController* _app = nullptr;
    engine::Connection _tokenSubscription;
    engine::Connection _initViewSubscription;
    // The module's desktop bridge, while the module lives.
    NativeAPIManagerEditor* _bridge = nullptr;
    // Why the script stopped early; empty when it ran to its end.
    std::string _gaveUp;
    engine::Connection _sceneListener;
    std::vector<SimEvent> _events;
};

// How the observed steps compare with the expected ones.
struct Verdict {
    bool passed = false;
    // 1-based position (among all expected steps) of the first group that did not match.
    size_t failedAt = 0;
    std::string expected;
    std::string saw;
    // From the failure on: expected steps that never happened, and steps that happened but were
    // not expected (a step that only came out of order is in neither).
    std::vector<std::string> missing;
    std::vector<std::string> unexpected;
    // Set when the script stopped at the frame limit: what it waited for.
    std::string gaveUp;
};

// `from` minus `minus`, as multisets, keeping `from`'s order.
std::vector<std::string> Without(std::vector<std::string> from, std::vector<std::string> minus) {
    std::vector<std::string> left;
    for (std::string& step : from) {
        auto found = std::find(minus.begin(), minus.end(), step);
        if (found == minus.end()) {
            left.push_back(std::move(step));
        } else {
            minus.erase(found);
        }
    }
    return left;
}

Verdict Judge(const std::vector<SimEvent>& events) {
    std::vector<std::string> seen;
    for (const SimEvent& event : events) {
        if (CountsAsStep(event)) {
            seen.push_back(event.step);
        }
    }
    Verdict verdict;
    size_t at = 0;
    size_t stepNumber = 1;
    for (const StepGroup& group : ExpectedGroups()) {
        const size_t end = std::min(seen.size(), at + group.size());
        std::vector<std::string> slice(seen.begin() + static_cast<std::ptrdiff_t>(at),
                                       seen.begin() + static_cast<std::ptrdiff_t>(end));
        if (slice.size() != group.size() || !Without(group, slice).empty()) {
            const std::vector<std::string> expected = ExpectedSteps();
            const std::vector<std::string> rest(
                expected.begin() + static_cast<std::ptrdiff_t>(stepNumber - 1), expected.end());
            const std::vector<std::string> seenRest(seen.begin() + static_cast<std::ptrdiff_t>(at),
                                                    seen.end());
            verdict.failedAt = stepNumber;
            verdict.expected = fmt::format("{}", fmt::join(group, " + "));
            verdict.saw = slice.empty() ? "nothing" : fmt::format("{}", fmt::join(slice, " + "));
            verdict.missing = Without(rest, seenRest);
            verdict.unexpected = Without(seenRest, rest);
            return verdict;
        }
        at = end;
        stepNumber += group.size();
    }
    if (at != seen.size()) {
        verdict.failedAt = stepNumber;
        verdict.expected = "nothing more";
        verdict.saw = seen[at];
        verdict.unexpected.assign(seen.begin() + static_cast<std::ptrdiff_t>(at), seen.end());
        return verdict;
    }
    verdict.passed = true;
    return verdict;
}

void WriteReport(const fs::path& folder, const BootOptions& options,
                 const std::vector<SimEvent>& events, const Verdict& verdict,
                 const std::vector<engine::LogLine>& log) {
    nlohmann::ordered_json report;
    report["command"] = "boot";
    report["passed"] = verdict.passed;
    report["settings"] = options.settings.string();
    report["pack"] = options.pack.string();
    report["expectedSteps"] = ExpectedSteps();
    auto& list = report["events"] = nlohmann::ordered_json::array();
    for (const SimEvent& event : events) {
        list.push_back({{"frame", event.frame},
                        {"time", event.time},
                        {"kind", event.kind},
                        {"step", event.step},
                        {"text", event.text}});
    }
    if (!verdict.passed) {
        report["failedAtStep"] = verdict.failedAt;
        report["expected"] = verdict.expected;
        report["saw"] = verdict.saw;
    }
    if (!verdict.gaveUp.empty()) {
        report["gaveUp"] = verdict.gaveUp;
    }
    report["missing"] = verdict.missing;
    report["unexpected"] = verdict.unexpected;
    auto& lines = report["log"] = nlohmann::ordered_json::array();
    for (const engine::LogLine& line : log) {
        lines.push_back(
            {{"level", std::string(engine::ToString(line.level))}, {"text", line.text}});
    }
    fs::create_directories(folder);
    const fs::path file = folder / ReportFileName;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // Replacement characters for anything that is not UTF-8, so a stray byte cannot lose the
    // report.
    out << report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

}  // namespace

int RunBootCommand(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            PrintBootUsage(stdout);
            return 0;
        }
    }
    const std::optional<BootOptions> parsed = ParseOptions(args);
    if (!parsed) {
        PrintBootUsage(stderr);
        return 2;
    }
    const BootOptions& options = *parsed;
    fmt::print("trelk-sim boot: the module headless against a scripted host\n");
    fmt::print("settings: {}\n", options.settings.string());
    fmt::print("asset pack: {}\n", options.pack.string());
    std::fflush(stdout);

    const std::string token = MakeToken("boot-");
    auto log = std::make_shared<SimLogSink>(token, options.verbose);
    const ScopedSimLog attached(log);

    std::vector<SimEvent> events;
    std::string gaveUp;
    try {
        // The runner is an entry point: it draws headless on this machine.
        if (!engine::GraphicsDevice::Exists()) {
            engine::GraphicsDevice::Install(engine::EglPlatform::CreateHeadless(
                engine::Screen::Width(), engine::Screen::Height()));
        }
        ScratchFolder scratch("trelk-sim-boot");
        BootRun run(options, token, scratch.Path(), *log);
        try {
            run.Play();
        } catch (const SettingsError& error) {
            fmt::print(stderr, "trelk-sim boot: settings: {}\n", error.what());
            return 2;
        }
        events = run.Events();
        gaveUp = run.GaveUp();
    } catch (const std::exception& error) {
        fmt::print(stderr, "trelk-sim boot: {}\n", engine::RedactSecret(error.what(), token));
        return 2;
    }

    Verdict verdict = Judge(events);
    verdict.gaveUp = gaveUp;
    if (!gaveUp.empty()) {
        fmt::print("boot: {}\n", gaveUp);
    }
    if (verdict.passed) {
        fmt::print("boot: passed, all {} steps happened in order\n", ExpectedSteps().size());
    } else {
        fmt::print("boot: FAILED at step {} of {}: expected {}, saw {}\n", verdict.failedAt,
                   ExpectedSteps().size(), verdict.expected, verdict.saw);
        for (const std::string& step : verdict.missing) {
            fmt::print("  missing: {}\n", step);
        }
        for (const std::string& step : verdict.unexpected) {
            fmt::print("  not expected: {}\n", step);
        }
    }
    if (!options.out.empty()) {
        try {
            WriteReport(options.out, options, events, verdict, log->Lines());
            fmt::print("report: {}\n", (options.out / ReportFileName).string());
        } catch (const std::exception& error) {
            fmt::print(stderr, "trelk-sim boot: report: {}\n", error.what());
            return 2;
        }
    }
    return verdict.passed ? 0 : 1;
}

}  // namespace trelk::sim
