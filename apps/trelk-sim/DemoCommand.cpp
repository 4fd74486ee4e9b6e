#include "apps/trelk-sim/DemoCommand.h"

#include "apps/trelk-devserver/DevServer.h"
#include "apps/trelk-sim/Scenario.h"
#include "apps/trelk-sim/ScenarioRunner.h"
#include "apps/trelk-sim/SimEnvironment.h"
#include "apps/trelk-sim/SimPhone.h"
#include "engine/base/Time.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "module/ar/ARCreationManager.h"
#include "module/scenes/TrelkRuntime.h"
#include "platform/ar/ArAnchor.h"
#include "platform/ar/simulated/SimulatedArDevice.h"

#include <fmt/core.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace trelk::sim {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How near the session anchor must stand to where the user aimed, and how upright it must be.
constexpr float AnchorDistanceLimit = 0.01f;
constexpr float AnchorAngleLimit = 0.5f;
// A screenshot shows AR content at a point when, in a window around it, at least this share of
// the pixels differ from the bare camera picture by at least this many levels (of 255) in some
// channel. The window's half-size is this share of the screen's width (at least 4 pixels).
constexpr double ContentPixelShare = 0.05;
constexpr int ContentDifferenceLevels = 64;
constexpr double ContentWindowShare = 0.08;

// What the built-in scenario cannot do yet, because the module's pieces for it are not in this
// build; the report lists them so that nobody takes their absence for a pass.
struct LeftOut {
    const char* what;
    const char* why;
};
const std::vector<LeftOut>& LeftOutOfTheDemo() {
    static const std::vector<LeftOut> list = {
        {"phone A: stickers from two themes, a text with a font and a colour, a gallery photo, a "
         "template object and a GIF",
         "the creation scene has no creation tools view yet (sticker menu, text tool, template "
         "and photo buttons, GIF stickers)"},
        {"phone A: move, scale, turn and delete one sticker",
         "the manipulation of placed content (selection, gestures on the object, trash) is not "
         "wired into the creation scene yet"},
        {"phone A: done, tutorial clip, photosphere sweep, hosting, photo, publish; the host's "
         "upload",
         "the creation scene has no publishing flow yet (done button, photosphere, hosting, "
         "capture hint, publishing); the host's upload is ready and runs after any goToPublish"},
        {"phone B: discover elsewhere in the room (download, resolve, rebuild), like, the "
         "trelk's video, photo",
         "there is no published trelk to open without the publishing flow"},
    };
    return list;
}

// The checks that need those pieces; reported as not run, never as held.
const std::vector<LeftOut>& ChecksNotRun() {
    static const std::vector<LeftOut> list = {
        {"the stickers rebuilt on B stand at the same room poses as on A (1 cm, 0.5 degrees)",
         "nothing is published, so B rebuilds nothing"},
        {"the record the host received reads back with the module's reader and trelk-record "
         "validate",
         "no record is handed to the host without the publishing flow"},
        {"both phones' screenshots show the stickers", "no stickers can be added yet"},
        {"the sweep video decodes to the expected size and about 10 s",
         "no photosphere sweep runs yet"},
    };
    return list;
}

struct Check {
    std::string Name;
    bool Held = false;
    std::string Detail;
};

struct PhaseTiming {
    std::string Phone;
    std::string Name;
    size_t Steps = 0;
    double WallSeconds = 0.0;
    double GameSeconds = 0.0;
};

// Ground truth and module state read while each phone lives.
struct PhoneFacts {
    std::optional<platform::Pose> CameraAtTap;
    std::optional<platform::Pose> AnchorInRoom;
    // Per screenshot name: where the session anchor appears on the screen (pixels, bottom-left
    // origin), when it is in front of the camera.
    std::map<std::string, engine::Vector2> AnchorOnScreen;
};

std::string ReadFileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

engine::Image LoadPng(const fs::path& path) {
    const std::string bytes = ReadFileText(path);
    return engine::DecodePng(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                       bytes.size()));
}

platform::ArAnchor* SessionAnchorOf(SimPhone& phone) {
    auto* manager = phone.Runtime().Module().TryResolve<ARCreationManager>();
    return manager != nullptr ? manager->SessionAnchor() : nullptr;
}

// The share of the pixels in the window around `point` whose largest channel difference is at
// least ContentDifferenceLevels.
std::optional<double> DifferingShare(const engine::Image& screen, const engine::Image& camera,
                                     engine::Vector2 point) {
    if (screen.Width() != camera.Width() || screen.Height() != camera.Height() ||
        screen.Format() != engine::PixelFormat::RGBA8 ||
        camera.Format() != engine::PixelFormat::RGBA8) {
        return std::nullopt;
    }
    const int half = std::max(4, static_cast<int>(screen.Width() * ContentWindowShare));
    const int cx = static_cast<int>(point.x);
    const int cy = static_cast<int>(point.y);
    int differing = 0;
    int count = 0;
    const auto a = screen.Pixels();
    const auto b = camera.Pixels();
    for (int y = std::max(0, cy - half); y <= std::min(screen.Height() - 1, cy + half); ++y) {
        for (int x = std::max(0, cx - half); x <= std::min(screen.Width() - 1, cx + half); ++x) {
            const size_t at = (static_cast<size_t>(y) * screen.Width() + x) * 4;
            int largest = 0;
            for (int c = 0; c < 3; ++c) {
                largest = std::max(largest, std::abs(int(a[at + c]) - int(b[at + c])));
            }
            differing += largest >= ContentDifferenceLevels ? 1 : 0;
            ++count;
        }
    }
    if (count == 0) {
        return std::nullopt;
    }
    return static_cast<double>(differing) / count;
}

class DemoRun {
public:
    DemoRun(const Scenario& scenario, SimEnvironment& environment, bool progressBars)
        : _scenario(scenario), _environment(environment), _bars(progressBars) {}

    RunResult Play() {
        RunEnvironment env = _environment.Environment();
        env.PrintEvents = !_bars;
        env.ScenarioFolder = fs::current_path();
        RunHooks hooks;
        hooks.BeforeStep = [this](const SimPhone& phone, const ScenarioStep& step, size_t index) {
            OnStep(phone.Setup().Name, step, index);
        };
        hooks.AfterStep = [this](SimPhone& phone, const ScenarioStep& step, size_t) {
            _phaseDone += step.Kind == StepKind::Phase ? 0 : 1;
            Observe(phone, step);
        };
        hooks.PhoneEnded = [this](SimPhone& phone) {
            if (platform::ArAnchor* anchor = SessionAnchorOf(phone)) {
                const engine::Transform& transform = anchor->GetTransform();
                _facts[phone.Setup().Name].AnchorInRoom =
                    phone.RoomPoseOf(transform.Position(), transform.Rotation());
            }
            ClosePhase(phone.GameTime());
        };
        _wallStart = Clock::now();
        ScenarioRunner runner(_scenario, env, hooks);
        RunResult result = runner.Run();
        _wallSeconds = std::chrono::duration<double>(Clock::now() - _wallStart).count();
        if (_bars) {
            fmt::print("\n");
        }
        return result;
    }

    // The checks that the run's facts allow; each can fail.
    std::vector<Check> Judge(const RunResult& result) const {
        std::vector<Check> checks;
        checks.push_back(
            {"the scenario ran to its end", result.Completed,
             result.Completed ? "every step of every phone ran" : result.Failure});
        for (const auto& [phone, facts] : _facts) {
            AnchorChecks(phone, facts, checks);
        }
        for (const ScreenshotRecord& shot : result.Screenshots) {
            ScreenshotCheck(shot, checks);
        }
        const bool leaked = _environment.Log()->SawSecret();
        checks.push_back({"the auth token is in none of the module's log lines", !leaked,
                          leaked ? "the token reached the log (masked in log.txt)"
                                 : "searched every line of log.txt"});
        return checks;
    }

    [[nodiscard]] const std::vector<PhaseTiming>& Phases() const { return _phases; }
    [[nodiscard]] double WallSeconds() const { return _wallSeconds; }

private:
    void OnStep(const std::string& phone, const ScenarioStep& step, size_t index) {
        const double now = engine::Time::GetTime();
        if (step.Kind == StepKind::Phase || _phases.empty() || _phases.back().Phone != phone) {
            ClosePhase(now);
            PhaseTiming phase;
            phase.Phone = phone;
            phase.Name = step.Kind == StepKind::Phase ? step.Name : "phone " + phone;
            // The steps up to the next phase.
            const ScenarioPhone* owner = nullptr;
            for (const ScenarioPhone& p : _scenario.Phones) {
                owner = p.Name == phone ? &p : owner;
            }
            for (size_t i = index + 1; owner != nullptr && i < owner->Steps.size() &&
                                       owner->Steps[i].Kind != StepKind::Phase;
                 ++i) {
                ++phase.Steps;
            }
            _phases.push_back(phase);
            _phaseWall = Clock::now();
            _phaseGame = now;
            _phaseDone = 0;
            if (!_bars) {
                fmt::print("phase: {} ({} steps)\n", phase.Name, phase.Steps);
                std::fflush(stdout);
            }
        }
        if (_bars) {
            const PhaseTiming& phase = _phases.back();
            const size_t total = std::max<size_t>(1, phase.Steps);
            const size_t filled = 30 * std::min(_phaseDone, total) / total;
            fmt::print("\r{:<34} [{}{}] {}/{} {:<14}", phase.Name.substr(0, 34),
                       std::string(filled, '#'), std::string(30 - filled, '.'), _phaseDone,
                       phase.Steps, step.Action);
            std::fflush(stdout);
        }
    }

    void ClosePhase(double gameNow) {
        if (_phases.empty() || _phaseClosed == _phases.size()) {
            return;
        }
        PhaseTiming& phase = _phases.back();
        phase.WallSeconds = std::chrono::duration<double>(Clock::now() - _phaseWall).count();
        phase.GameSeconds = gameNow - _phaseGame;
        _phaseClosed = _phases.size();
        if (_bars) {
            fmt::print("\r{:<34} [{}] {}/{} {:.1f} s{:<10}\n", phase.Name.substr(0, 34),
                       std::string(30, '#'), _phaseDone, phase.Steps, phase.WallSeconds, "");
        } else {
            fmt::print("phase done: {} in {:.1f} s\n", phase.Name, phase.WallSeconds);
        }
        std::fflush(stdout);
    }

    void Observe(SimPhone& phone, const ScenarioStep& step) {
        PhoneFacts& facts = _facts[phone.Setup().Name];
        if (step.Kind == StepKind::Tap && !facts.CameraAtTap) {
            facts.CameraAtTap = phone.ArDevice().CameraRoomPose();
        }
        if (step.Kind == StepKind::Screenshot) {
            platform::ArAnchor* anchor = SessionAnchorOf(phone);
            engine::Camera* camera = engine::Camera::Main();
            if (anchor != nullptr && camera != nullptr) {
                const engine::Vector3 screen =
                    camera->WorldToScreenPoint(anchor->GetTransform().Position());
                if (screen.z > 0.0f) {
                    facts.AnchorOnScreen[step.Shot] = {screen.x, screen.y};
                }
            }
        }
    }

    void AnchorChecks(const std::string& phone, const PhoneFacts& facts,
                      std::vector<Check>& checks) const {
        if (!facts.CameraAtTap) {
            return;
        }
        Check check;
        check.Name = fmt::format(
            "phone {}'s session anchor stands on the floor where the reticle aimed ({} cm, {} "
            "degrees upright)",
            phone, AnchorDistanceLimit * 100.0f, AnchorAngleLimit);
        const platform::Pose eye = *facts.CameraAtTap;
        const engine::Vector3 forward = eye.Forward();
        if (!facts.AnchorInRoom) {
            check.Detail = "no session anchor was made";
        } else if (forward.y >= -1e-4f) {
            check.Detail = "the camera did not look down at the floor when the user tapped";
        } else {
            const engine::Vector3 aimed = eye.position + forward * (-eye.position.y / forward.y);
            const float distance = engine::Vector3::Distance(facts.AnchorInRoom->position, aimed);
            const float tilt = engine::Vector3::Angle(facts.AnchorInRoom->Up(),
                                                      engine::Vector3::Up());
            check.Held = distance <= AnchorDistanceLimit && tilt <= AnchorAngleLimit;
            check.Detail = fmt::format(
                "aimed at ({:.3f}, {:.3f}, {:.3f}), anchor at ({:.3f}, {:.3f}, {:.3f}): {:.2f} "
                "cm away, {:.2f} degrees from upright",
                aimed.x, aimed.y, aimed.z, facts.AnchorInRoom->position.x,
                facts.AnchorInRoom->position.y, facts.AnchorInRoom->position.z, distance * 100.0f,
                tilt);
        }
        checks.push_back(check);
    }

    void ScreenshotCheck(const ScreenshotRecord& shot, std::vector<Check>& checks) const {
        auto facts = _facts.find(shot.Phone);
        if (facts == _facts.end()) {
            return;
        }
        auto point = facts->second.AnchorOnScreen.find(shot.Name);
        if (point == facts->second.AnchorOnScreen.end()) {
            return;
        }
        Check check;
        check.Name = fmt::format(
            "phone {}'s screenshot \"{}\" shows the AR view's content (the locked reticle) where "
            "the session anchor stands (at least {:.0f}% of the pixels within {:.0f}% of the "
            "screen's width differ from the bare camera picture by {} levels or more)",
            shot.Phone, shot.Name, ContentPixelShare * 100.0, ContentWindowShare * 100.0,
            ContentDifferenceLevels);
        try {
            const engine::Image screen = LoadPng(shot.Screen);
            const engine::Image camera = LoadPng(shot.Camera);
            const std::optional<double> share = DifferingShare(screen, camera, point->second);
            if (!share) {
                check.Detail = "the screenshot and the camera picture differ in size or format";
            } else {
                check.Held = *share >= ContentPixelShare;
                check.Detail = fmt::format("around ({:.0f}, {:.0f}) {:.1f}% of the pixels differ",
                                           point->second.x, point->second.y, *share * 100.0);
            }
        } catch (const std::exception& error) {
            check.Detail = error.what();
        }
        checks.push_back(check);
    }

    const Scenario& _scenario;
    SimEnvironment& _environment;
    const bool _bars;
    std::map<std::string, PhoneFacts> _facts;
    std::vector<PhaseTiming> _phases;
    size_t _phaseClosed = 0;
    size_t _phaseDone = 0;
    Clock::time_point _wallStart;
    Clock::time_point _phaseWall;
    double _phaseGame = 0.0;
    double _wallSeconds = 0.0;
};

void WriteReports(const fs::path& out, const Scenario& scenario, const std::string& source,
                  const RunResult& result, const DemoRun& demo, const std::vector<Check>& checks,
                  const std::vector<std::string>& files, bool passed) {
    nlohmann::ordered_json report;
    report["command"] = "demo";
    report["scenario"] = source;
    report["name"] = scenario.Name;
    report["passed"] = passed;
    report["wallSeconds"] = demo.WallSeconds();
    report["screen"] = {scenario.ScreenWidth, scenario.ScreenHeight};
    auto& phases = report["phases"] = nlohmann::ordered_json::array();
    for (const PhaseTiming& phase : demo.Phases()) {
        phases.push_back({{"phone", phase.Phone},
                          {"name", phase.Name},
                          {"steps", phase.Steps},
                          {"wallSeconds", phase.WallSeconds},
                          {"gameSeconds", phase.GameSeconds}});
    }
    auto& list = report["checks"] = nlohmann::ordered_json::array();
    for (const Check& check : checks) {
        list.push_back({{"check", check.Name}, {"held", check.Held}, {"detail", check.Detail}});
    }
    auto& notRun = report["checksNotRun"] = nlohmann::ordered_json::array();
    for (const LeftOut& item : ChecksNotRun()) {
        notRun.push_back({{"check", item.what}, {"why", item.why}});
    }
    auto& leftOut = report["leftOut"] = nlohmann::ordered_json::array();
    for (const LeftOut& item : LeftOutOfTheDemo()) {
        leftOut.push_back({{"what", item.what}, {"why", item.why}});
    }
    report["files"] = files;
    report.update(RunResultJson(result, out));
    WriteJsonFile(out / "report.json", report);

    std::ofstream md(out / "report.md", std::ios::binary | std::ios::trunc);
    md << "# trelk-sim demo\n\n"
       << (passed ? "**Passed**" : "**FAILED**") << ": " << scenario.Name << " ("
       << scenario.ScreenWidth << " x " << scenario.ScreenHeight << ", "
       << fmt::format("{:.1f}", demo.WallSeconds()) << " s).\n\n";
    if (!result.Completed) {
        md << "The run stopped: " << result.Failure << "\n\n";
    }
    md << "## Phases\n\n| phone | phase | steps | wall s | game s |\n|---|---|---|---|---|\n";
    for (const PhaseTiming& phase : demo.Phases()) {
        md << fmt::format("| {} | {} | {} | {:.2f} | {:.2f} |\n", phase.Phone, phase.Name,
                          phase.Steps, phase.WallSeconds, phase.GameSeconds);
    }
    md << "\n| phone | frames | peak memory (MB) |\n|---|---|---|\n";
    for (const PhoneTiming& timing : result.Timings) {
        md << fmt::format("| {} | {} | {:.0f} |\n", timing.Phone, timing.Frames,
                          static_cast<double>(timing.PeakResidentKb) / 1024.0);
    }
    md << "\n## Checks\n\n";
    for (const Check& check : checks) {
        md << "- " << (check.Held ? "held" : "**FAILED**") << ": " << check.Name << ". "
           << check.Detail << "\n";
    }
    md << "\nNot run (their pieces are not in this build):\n\n";
    for (const LeftOut& item : ChecksNotRun()) {
        md << "- " << item.what << ": " << item.why << "\n";
    }
    md << "\n## Left out of the scenario\n\n";
    for (const LeftOut& item : LeftOutOfTheDemo()) {
        md << "- " << item.what << ": " << item.why << "\n";
    }
    md << "\n## Files\n\n";
    for (const std::string& file : files) {
        md << "- " << file << "\n";
    }
    for (const ScreenshotRecord& shot : result.Screenshots) {
        md << "- " << fs::relative(shot.Screen, out).string() << " (phone " << shot.Phone
           << ", " << shot.Name << ")\n";
    }
    md << "- report.json\n";
    if (!md) {
        throw std::runtime_error("cannot write " + (out / "report.md").string());
    }
}

void PrintUsage(std::FILE* to) {
    fmt::print(to,
               "usage: trelk-sim demo [--out DIR] [--scenario FILE] [--screen WxH] [--verbose]\n"
               "  --out DIR        where the report, screenshots and data go (default "
               "./trelk-demo)\n"
               "  --scenario FILE  play FILE instead of the built-in scenario\n"
               "  --screen WxH     the phones' screen size in pixels (default the scenario's)\n"
               "  --print-scenario print the built-in scenario and exit\n"
               "  --verbose        show the module's log lines on standard error\n");
}

}  // namespace

int RunDemoCommand(const std::vector<std::string>& args) {
    fs::path out = "trelk-demo";
    std::optional<fs::path> scenarioFile;
    std::optional<std::pair<int, int>> screen;
    bool verbose = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--help" || arg == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        if (arg == "--print-scenario") {
            fmt::print("{}", BuiltInDemoScenario());
            return 0;
        }
        if (arg == "--out" && hasValue) {
            out = args[++i];
        } else if (arg == "--scenario" && hasValue) {
            scenarioFile = args[++i];
        } else if (arg == "--screen" && hasValue) {
            int w = 0;
            int h = 0;
            char tail = 0;
            if (std::sscanf(args[++i].c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 64 ||
                h < 64 || w > 8192 || h > 8192) {
                fmt::print(stderr, "trelk-sim demo: --screen takes WxH (64 to 8192), not '{}'\n",
                           args[i]);
                return 2;
            }
            screen = std::pair{w, h};
        } else if (arg == "--verbose") {
            verbose = true;
        } else {
            fmt::print(stderr, "trelk-sim demo: unknown or incomplete option '{}'\n", arg);
            PrintUsage(stderr);
            return 2;
        }
    }

    Scenario scenario;
    const std::string source = scenarioFile ? scenarioFile->string() : "built-in";
    try {
        scenario = scenarioFile ? ReadScenario(ReadFileText(*scenarioFile),
                                               scenarioFile->filename().string())
                                : ReadScenario(BuiltInDemoScenario(), "demo.json");
    } catch (const std::exception& error) {
        fmt::print(stderr, "trelk-sim demo: {}\n", error.what());
        return 2;
    }
    if (screen) {
        ResizeScreen(scenario, screen->first, screen->second);
    }

    const bool bars = isatty(STDOUT_FILENO) != 0;
    fmt::print("trelk-sim demo: {}\n", scenario.Name);
    fmt::print("output: {}\n", fs::absolute(out).string());
    std::fflush(stdout);
    try {
        SimEnvironment environment(out, scenario.ScreenWidth, scenario.ScreenHeight, verbose);
        fmt::print("devserver: {}\n", environment.Server().Origin());
        DemoRun demo(scenario, environment, bars);
        const RunResult result = demo.Play();
        const std::vector<Check> checks = demo.Judge(result);
        bool passed = result.Completed;
        for (const Check& check : checks) {
            passed = passed && check.Held;
        }
        const std::vector<std::string> files = WriteRunFiles(out, result, *environment.Log());
        WriteReports(out, scenario, source, result, demo, checks, files, passed);

        fmt::print("\nchecks:\n");
        for (const Check& check : checks) {
            fmt::print("  {} {}\n    {}\n", check.Held ? "held  " : "FAILED", check.Name,
                       check.Detail);
        }
        fmt::print("not run (their pieces are not in this build):\n");
        for (const LeftOut& item : ChecksNotRun()) {
            fmt::print("  - {}\n", item.what);
        }
        for (const PhoneTiming& timing : result.Timings) {
            fmt::print("phone {}: {} frames, {:.1f} s, peak memory {:.0f} MB\n", timing.Phone,
                       timing.Frames, timing.WallSeconds,
                       static_cast<double>(timing.PeakResidentKb) / 1024.0);
        }
        fmt::print("demo: {} in {:.1f} s; report: {}\n", passed ? "passed" : "FAILED",
                   demo.WallSeconds(), (out / "report.md").string());
        return passed ? 0 : 1;
    } catch (const std::exception& error) {
        fmt::print(stderr, "trelk-sim demo: {}\n", error.what());
        return 1;
    }
}

}  // namespace trelk::sim
