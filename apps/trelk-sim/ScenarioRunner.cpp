/*
 * Plays a scenario's phones one after another against a shared devserver and gathers what happened
 * in one RunResult. Run copies the settings, loads the room, then builds a PhoneRun per phone,
 * whose Play walks the steps. Steps act on the SimPhone and let game time pass through Frame,
 * which also performs the uploads the module asked the host for. Events from the phone and from
 * the steps end in the same list, which waits, reports and later phones build on. A step that
 * cannot be done throws, which ends the phone and the run, with the results so far kept.
 */
#include "apps/trelk-sim/ScenarioRunner.h"

#include "apps/trelk-sim/SimPhone.h"
#include "engine/base/SecretRedaction.h"
#include "engine/base/Time.h"
#include "engine/image/ImageCodec.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/InputField.h"
#include "engine/ui/View.h"
#include "module/core/NativeAPIManagerEditor.h"
#include "module/scenes/TrelkRuntime.h"
#include "platform/ar/ArPlaneManager.h"
#include "platform/ar/simulated/SimulatedArDevice.h"
#include "platform/device/DesktopDevice.h"
#include "platform/device/DesktopDeviceScript.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace trelk::sim {

namespace fs = std::filesystem;

namespace {

// A step that cannot be done; the message already names the step.
class StepFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Replaces the file's whole content. A file that cannot be opened leaves the stream failed, so the
// one check after the write reports that case too.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// Forgets the process's peak resident size, so the next reading is this phone's own. The heap
// first hands back to the system what the phone before left free, which would otherwise count
// in this phone's peak.
void ResetPeakResident() {
    // The trim has to come before the reset: pages handed back afterwards would already be counted
    // in the new peak.
    malloc_trim(0);
    // On Linux, a 5 written here sets the peak that PeakResidentKb reads back to the current
    // resident size. If the file cannot be opened the write does nothing, and the peak then still
    // includes earlier phones.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// FramesFor and GestureFrames turn seconds into frame counts with this, while FramesUntil compares
// game time itself. A hold lasts as long as asked only while the simulated phone advances game
// time by this much per step.
constexpr double FrameSeconds = 1.0 / 60.0;

}  // namespace

// Makes a private copy of a settings folder and edits the copy, so the source stays as it was. The
// manager file's CurrentConfiguration names the one file under ProjectConfigurations that receives
// the server address, API version and switches; the other configurations are copied unchanged.
// Errors other than those of clearing the old copy are thrown.
void CopySettingsForServer(const fs::path& from, const fs::path& to, const std::string& origin,
                           const std::string& apiVersion,
                           const std::map<std::string, bool>& switches) {
    std::error_code error;
    // The old copy goes first because a recursive copy without an overwrite option fails on files
    // that already exist. An error here is dropped; if files did remain, the copy below would
    // report it.
    fs::remove_all(to, error);
    fs::create_directories(to);
    fs::copy(from, to, fs::copy_options::recursive);
    const nlohmann::json manager =
        nlohmann::json::parse(ReadFileText(to / "ProjectConfigurationManager.json"));
    const std::string current = manager.value("CurrentConfiguration", "");
    const fs::path config = to / "ProjectConfigurations" / (current + ".json");
    // The ordered JSON type keeps the keys in the order of the file, so the written configuration
    // differs from its source in the edited values and the formatting, not in the arrangement.
    nlohmann::ordered_json settings = nlohmann::ordered_json::parse(ReadFileText(config));
    settings["ServerAddress"] = origin;
    settings["ApiVersion"] = apiVersion;
    // Switches come last and win over a value the file already has for the same key; a key the
    // file lacks is added.
    for (const auto& [key, on] : switches) {
        settings[key] = on;
    }
    WriteText(config, settings.dump(2) + "\n");
}

namespace {

// Reads one number from the process's status file. The key includes its colon, so for the line
// "VmHWM:   51200 kB" the parse starts after the colon, skips the blanks and stops before "kB",
// giving 51200. Gives 0 when the file or the key is not there.
long StatusKb(std::string_view key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(key)) {
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
        }
    }
    return 0;
}

}  // namespace

long PeakResidentKb() {
    return StatusKb("VmHWM:");
}

long ResidentKb() {
    return StatusKb("VmRSS:");
}

// One phone's timeline.
class ScenarioRunner::PhoneRun {
public:
    // Prepares the phone's folder and setup and creates the SimPhone, but starts nothing; Play
    // does that. An unknown start viewpoint is thrown as a StepFailure although no step is
    // running, because its text already names the phone and Run passes such messages on as they
    // are.
    PhoneRun(ScenarioRunner& runner, const ScenarioPhone& phone, RunResult& result,
             const fs::path& settings, const platform::SimulatedRoom& room)
        : _runner(runner), _phone(phone), _result(result) {
        PhoneSetup setup;
        setup.Name = phone.Name;
        setup.Room = room;
        if (!phone.StartViewpoint.empty()) {
            const platform::RoomViewpoint* viewpoint = room.FindViewpoint(phone.StartViewpoint);
            if (viewpoint == nullptr) {
                throw StepFailure(fmt::format("phone {} (line {}): the room has no viewpoint "
                                              "\"{}\"",
                                              phone.Name, phone.Line, phone.StartViewpoint));
            }
            setup.Start = viewpoint->pose;
        } else {
            setup.Start = phone.StartPose;
        }
        const RunEnvironment& env = runner._env;
        setup.Folder = env.Out / "phones" / phone.Name;
        std::error_code ignored;
        // Emptying the folder must come before the settings copy below, which is placed inside it.
        // It also keeps an earlier run's files out of this one.
        fs::remove_all(setup.Folder, ignored);
        fs::create_directories(setup.Folder);
        setup.Settings = settings;
        // Phones without switches share the one settings folder Run prepared. A phone with
        // switches gets its own copy, made from the source settings and not from the shared copy,
        // so its switches cannot reach the other phones.
        if (!phone.ProjectConfiguration.empty()) {
            // This phone's build has switches of its own.
            setup.Settings = setup.Folder / "settings";
            CopySettingsForServer(env.Settings, setup.Settings, env.Origin, env.ApiVersion,
                                  phone.ProjectConfiguration);
        }
        setup.Pack = env.Pack;
        setup.AssetRemoteBaseUrl = env.ServesBundles ? env.Origin + "/bundles/" : "";
        setup.CloudAnchorServiceUrl = env.Origin + "/cloud-anchors/";
        setup.Token = env.Token;
        setup.ScreenWidth = runner._scenario.ScreenWidth;
        setup.ScreenHeight = runner._scenario.ScreenHeight;
        setup.SafeInsets = phone.SafeInsets;
        setup.ScannedBefore = phone.ScannedBefore;
        setup.ResolveError = phone.ResolveError;
        // The callback holds this object's address, so a PhoneRun must stay where it was built.
        // Events raised while SimPhone is still being constructed arrive before _sim is assigned,
        // which OnHostEvent allows for.
        _sim = std::make_unique<SimPhone>(std::move(setup),
                                          [this](SimEvent event) { OnHostEvent(event); });
    }

    // Starts the phone, applies its device answers and runs the steps in order. A failure leaves
    // by exception; the two local guard objects below still do their work then, provided the phone
    // got as far as its first step.
    void Play() {
        const auto wallStart = std::chrono::steady_clock::now();
        ResetPeakResident();
        // Read after the peak is reset and before the phone starts, so that the difference between
        // the peak and this value is what the phone itself added.
        const long startResident = ResidentKb();
        _runner._env.Log->SetPrefix("[" + _phone.Name + "] ");
        // Taken before Start, so a log wait can match lines written during startup but not those
        // of an earlier phone in the same log.
        _logFrom = _runner._env.Log->LineCount();
        Add("phone", "phone:" + _phone.Name,
            fmt::format("phone {} starts in the room", _phone.Name));
        _sim->Start();
        // Game time and frames are counted from after Start, whereas the wall clock already runs
        // from before it, so startup shows up in wall seconds alone. Both counters are reported as
        // differences, since they need not be zero here.
        const double gameStart = _sim->GameTime();
        const int64_t frameStart = engine::Time::FrameCount();
        if (!_phone.DeviceScript.is_null()) {
            try {
                platform::ApplyDeviceScript(_sim->Device(), _phone.DeviceScript,
                                             _runner._env.ScenarioFolder);
            } catch (const std::exception& error) {
                throw StepFailure(
                    fmt::format("phone {} (line {}): \"device\": {}", _phone.Name, _phone.Line,
                                error.what()));
            }
        }
        // Its destructor records the timing on any way out of the step loop, a failing step
        // included. It must be declared before the Ended guard: locals are destroyed in reverse,
        // so the hook runs first and its time is part of the wall seconds.
        struct Timing {
            PhoneRun& run;
            std::chrono::steady_clock::time_point wallStart;
            double gameStart;
            int64_t frameStart;
            long startResident;
            ~Timing() {
                PhoneTiming timing;
                timing.Phone = run._phone.Name;
                timing.WallSeconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart)
                        .count();
                timing.GameSeconds = run._sim->GameTime() - gameStart;
                timing.Frames = engine::Time::FrameCount() - frameStart;
                timing.PeakResidentKb = PeakResidentKb();
                timing.StartResidentKb = startResident;
                run._result.Timings.push_back(timing);
            }
        } timing{*this, wallStart, gameStart, frameStart, startResident};
        // Calls the hook while the phone is still alive, since _sim is released later, in the
        // PhoneRun destructor. The hook runs inside a destructor, which is noexcept by default, so
        // an exception leaving it would end the process.
        struct Ended {
            PhoneRun& run;
            ~Ended() {
                if (run._runner._hooks.PhoneEnded) {
                    run._runner._hooks.PhoneEnded(*run._sim);
                }
            }
        } ended{*this};
        for (size_t i = 0; i < _phone.Steps.size(); ++i) {
            const ScenarioStep& step = _phone.Steps[i];
            if (_runner._hooks.BeforeStep) {
                _runner._hooks.BeforeStep(*_sim, step, i);
            }
            // A step that throws skips its AfterStep hook, and the steps after it do not run.
            RunStep(step);
            if (_runner._hooks.AfterStep) {
                _runner._hooks.AfterStep(*_sim, step, i);
            }
        }
    }

    ~PhoneRun() {
        // Released here and not left to member destruction, so that events raised during teardown
        // still find the members declared after _sim alive, and log lines written then still carry
        // the phone's prefix.
        _sim.reset();
        _runner._env.Log->SetPrefix("");
    }

private:
    // --- frames ---

    void Frame() {
        // The steps let time pass through this one method, so a publish request is served right
        // after the frame that made it, whichever step is running.
        _sim->Step();
        // Loads and requests finish on workers in real time while frames run unpaced.
        std::this_thread::yield();
        UploadPending();
    }

    // Steps until `done`, at most the step's limit; false when the limit came first.
    bool FramesUntil(const ScenarioStep& step, const std::function<bool()>& done) {
        const double limit = step.Within.value_or(_runner._scenario.WaitLimitSeconds);
        const double until = _sim->GameTime() + limit;
        // The condition is tested before the first frame and again before the limit, so one that
        // already holds costs no frame and one that comes true on the last frame still counts.
        // With a limit of 2 at game time 10, stepping stops once game time reaches 12. The limit
        // is game time, not wall time.
        while (!done()) {
            if (_sim->GameTime() >= until) {
                return false;
            }
            Frame();
        }
        return true;
    }

    void FramesFor(double seconds) {
        // Rounds to whole frames, at least one: 0.5 seconds gives 30 frames, and 0 seconds still
        // gives 1.
        const int64_t frames = std::max<int64_t>(1, std::llround(seconds / FrameSeconds));
        for (int64_t i = 0; i < frames; ++i) {
            Frame();
        }
    }

    // --- the host ---

    void OnHostEvent(const SimEvent& event) {
        Add(event);
        // While SimPhone is being constructed or destroyed _sim is null; such events are recorded
        // above but not looked up as calls.
        if (event.kind != "call" || _sim == nullptr || _sim->Bridge() == nullptr) {
            return;
        }
        // Takes the newest recorded call as the one this event is about, so the bridge has to
        // record a call before it reports the event.
        const HostCall& call = _sim->Bridge()->Calls().back();
        _result.HostCalls.push_back(
            {_phone.Name, event.frame, event.time, call.method, call.arguments});
        // The publish is queued and not uploaded here, because this callback can run in the middle
        // of a phone's frame. UploadPending takes it up once that frame is over; the first
        // argument is the record to upload.
        if (call.method == "goToPublish" && !call.arguments.empty()) {
            _pendingUploads.push_back(call.arguments.front());
        }
    }

    // The host uploads between frames, as its own thread would while the module runs on.
    void UploadPending() {
        while (!_pendingUploads.empty()) {
            // The record leaves the queue before the upload begins, so an upload that throws is
            // not tried again. Records are taken from the front, which keeps the order in which
            // they were published.
            const std::string record = std::move(_pendingUploads.front());
            _pendingUploads.erase(_pendingUploads.begin());
            const RunEnvironment& env = _runner._env;
            UploadRecord upload{_phone.Name, record,
                                UploadPublishedRecord(env.Origin + env.ApiVersion, env.Token,
                                                      record)};
            if (upload.Result.Uploaded) {
                Add("host", "host:uploaded",
                    fmt::format("[{}] host: uploaded the record and {} files, trelk id {}",
                                _phone.Name, upload.Result.Files.size(), upload.Result.TrelkId));
            } else {
                Add("host", "host:upload-failed",
                    fmt::format("[{}] host: the upload failed: {}", _phone.Name,
                                engine::RedactSecret(upload.Result.Error, env.Token)));
            }
            // Failed uploads are stored as well. That lets an upload wait end at once and name the
            // error instead of running into its limit, and lets SendHost see that the last upload
            // has no id to offer.
            _result.Uploads.push_back(std::move(upload));
        }
    }

    // --- steps ---

    [[noreturn]] static void Fail(const ScenarioStep& step, const std::string& problem) {
        throw StepFailure(step.Where + ": " + problem);
    }

    // Sends each kind of step to its handler. Host, Camera, Device and Phase steps run no frame of
    // their own, so several in a row take effect at the same game time, and the module's reaction
    // shows in the frames of a later step.
    void RunStep(const ScenarioStep& step) {
        switch (step.Kind) {
            case StepKind::Host:
                return SendHost(step);
            case StepKind::Wait:
                return Wait(step);
            case StepKind::Hold:
                Add("user", "user:hold", fmt::format("[{}] user: holds still {} s", _phone.Name,
                                                     step.Seconds));
                return FramesFor(step.Seconds);
            case StepKind::Camera:
                return MoveCamera(step);
            case StepKind::Tap:
                return Tap(step);
            case StepKind::Drag:
                return Drag(step);
            case StepKind::Pinch:
            case StepKind::Twist:
                return TwoFingers(step);
            case StepKind::Press:
                return Press(step);
            case StepKind::Type:
                return Type(step);
            case StepKind::Device:
                try {
                    platform::ApplyDeviceScript(_sim->Device(), step.Script, _runner._env.ScenarioFolder);
                } catch (const std::exception& error) {
                    Fail(step, error.what());
                }
                Add("device", "device:script",
                    fmt::format("[{}] device: answers set ({})", _phone.Name, step.Script.dump()));
                return;
            case StepKind::Screenshot:
                return Screenshot(step);
            case StepKind::Lifecycle:
                return Lifecycle(step);
            case StepKind::Fire:
                // Recorded before the signal is fired, so that whatever the signal sets off is
                // listed after its cause.
                Add("user", "fire:" + step.Name,
                    fmt::format("[{}] fires {}", _phone.Name, step.Name));
                if (!_sim->Fire(step.Name)) {
                    Fail(step, "the module's catalogue has no signal \"" + step.Name +
                                   "\" that carries nothing");
                }
                Frame();
                return;
            case StepKind::Phase:
                Add("phase", "phase:" + step.Name,
                    fmt::format("[{}] phase: {}", _phone.Name, step.Name));
                return;
        }
    }

    void SendHost(const ScenarioStep& step) {
        HostMessage message{step.Method, step.Argument, false};
        // The run's token replaces any argument the scenario gave, and the message is marked
        // secret because it carries that token.
        if (step.Method == "SetFirebaseToken") {
            message.argument = _runner._env.Token;
            message.secret = true;
        } else if (step.ArgumentIsUpload) {
            // Looks at the newest upload of the whole run, which may be an earlier phone's; this
            // is how one phone opens what another published. If the newest one failed the step
            // fails, and an older id is not used in its place.
            if (_result.Uploads.empty() || !_result.Uploads.back().Result.Uploaded) {
                Fail(step, "\"@uploaded\" names the last upload's trelk id, but no upload of "
                           "this run succeeded");
            }
            message.argument = _result.Uploads.back().Result.TrelkId;
        }
        if (!_sim->Host().Send(message)) {
            Fail(step, "the module has no NativeController to receive the message");
        }
    }

    void Wait(const ScenarioStep& step) {
        // Each kind of wait supplies a condition and a description. The key is filled just for
        // signals, scenes and host calls, and being non-empty later marks the wait as one that
        // counts events.
        std::string key;
        std::string what;
        std::function<bool()> done;
        switch (step.Wait) {
            case WaitKind::Signal:
            case WaitKind::Scene:
            case WaitKind::HostCall: {
                const char* prefix = step.Wait == WaitKind::Signal  ? "signal:"
                                     : step.Wait == WaitKind::Scene ? "scene:"
                                                                    : "call:";
                key = prefix + step.Name;
                what = step.Wait == WaitKind::Signal  ? "the signal " + step.Name
                       : step.Wait == WaitKind::Scene ? "the scene " + step.Name + " to load"
                                                      : "the module's call " + step.Name;
                // True once the event has happened more often than the last wait for the same key
                // had seen. An event that came before this wait therefore still satisfies it, and
                // a key not waited for yet starts from 0.
                done = [this, key] { return _sim->Count(key) > _consumed[key]; };
                break;
            }
            case WaitKind::View:
                what = "the view " + step.Name + " to show";
                // A view is a state and not an event: if it is already showing the wait ends at
                // once, and nothing is consumed. The lambda also notes whether the view existed at
                // all, for the failure message.
                done = [this, &step] {
                    engine::View* view = FindView(step.Name);
                    _viewSeen = _viewSeen || view != nullptr;
                    return view != nullptr && view->IsVisible();
                };
                _viewSeen = false;
                break;
            case WaitKind::Planes:
                what = fmt::format("{} tracked planes", step.Count);
                // The count is a minimum, so a wait for 1 is met by 3 tracked planes. The manager
                // is looked up on each test because a scene may not have one yet.
                done = [this, &step] {
                    auto planes = _sim->Runtime().GetWorld().FindObjectOfType<
                        platform::ArPlaneManager>();
                    return planes && planes->TrackableCount() >= step.Count;
                };
                break;
            case WaitKind::Upload:
                what = "the host's upload of a published record";
                done = [this] { return _result.Uploads.size() > _uploadsConsumed; };
                break;
            case WaitKind::Log:
                what = "a log line containing \"" + step.Name + "\"";
                done = [this, &step] {
                    const size_t from = std::max(_logFrom, _logConsumed[step.Name]);
                    return _runner._env.Log->FindLine(step.Name, from) >= 0;
                };
                break;
        }
        if (!FramesUntil(step, done)) {
            std::string problem = fmt::format(
                "waited {} game seconds for {}; it never came",
                step.Within.value_or(_runner._scenario.WaitLimitSeconds), what);
            // Tells a view that existed but stayed hidden from a name that was not found during
            // the whole wait, which often points to a misspelt name or another scene.
            if (step.Wait == WaitKind::View && !_viewSeen) {
                problem += fmt::format(" (no view named \"{}\" exists in the scene {})",
                                       step.Name, ActiveSceneName());
            }
            Fail(step, problem);
        }
        // Takes all occurrences so far, not just one. If a signal has fired 3 times by now, this
        // wait stores 3 and the next wait for it needs a fourth.
        if (!key.empty()) {
            _consumed[key] = _sim->Count(key);
        } else if (step.Wait == WaitKind::Upload) {
            _uploadsConsumed = _result.Uploads.size();
            const UploadRecord& last = _result.Uploads.back();
            if (!last.Result.Uploaded) {
                Fail(step, "the host's upload failed: " +
                               engine::RedactSecret(last.Result.Error, _runner._env.Token));
            }
        } else if (step.Wait == WaitKind::Log) {
            const size_t from = std::max(_logFrom, _logConsumed[step.Name]);
            _logConsumed[step.Name] =
                static_cast<size_t>(_runner._env.Log->FindLine(step.Name, from)) + 1;
        }
        Add("wait", "wait:" + (key.empty() ? step.Action : key),
            fmt::format("[{}] waited for {}", _phone.Name, what));
    }

    void MoveCamera(const ScenarioStep& step) {
        platform::SimulatedArDevice& device = _sim->ArDevice();
        // A viewpoint name is looked at first, then a path. The last branch reads the pose without
        // testing it, so a camera step must carry at least one of the three.
        if (!step.Viewpoint.empty()) {
            const platform::RoomViewpoint* viewpoint =
                device.Room().FindViewpoint(step.Viewpoint);
            if (viewpoint == nullptr) {
                Fail(step, fmt::format("the room has no viewpoint \"{}\"", step.Viewpoint));
            }
            device.SetCameraPose(viewpoint->pose);
            Add("user", "user:camera",
                fmt::format("[{}] user: stands at {}", _phone.Name, step.Viewpoint));
        } else if (step.Path) {
            // Setting a path does not wait for it to finish; it plays during the frames of later
            // steps, such as a hold of the path's duration.
            device.SetCameraPath(*step.Path);
            Add("user", "user:camera",
                fmt::format("[{}] user: moves the phone along a path of {} s", _phone.Name,
                            step.Path->Duration()));
        } else {
            device.SetCameraPose(*step.Pose);
            Add("user", "user:camera", fmt::format("[{}] user: moves the phone", _phone.Name));
        }
    }

    void RequireOnScreen(const ScenarioStep& step, engine::Vector2 point) const {
        const auto& setup = _sim->Setup();
        // The lower edge belongs to the screen and the upper one does not: on a screen 360 wide, x
        // = 0 and x = 359.5 pass and x = 360 fails. Gestures check before the first touch, so a
        // rejected step leaves no finger down.
        if (point.x < 0 || point.y < 0 || point.x >= static_cast<float>(setup.ScreenWidth) ||
            point.y >= static_cast<float>(setup.ScreenHeight)) {
            Fail(step, fmt::format("({}, {}) lies outside the {} x {} screen", point.x, point.y,
                                   setup.ScreenWidth, setup.ScreenHeight));
        }
    }

    void Tap(const ScenarioStep& step) {
        RequireOnScreen(step, step.At);
        Add("user", "user:tap",
            fmt::format("[{}] user: taps at ({}, {})", _phone.Name, step.At.x, step.At.y));
        engine::ScriptedTouches& touches = _sim->Runtime().Touches();
        touches.BeginTouch(1, step.At);
        // Pressing and lifting fall in separate frames, so the module gets a frame in which the
        // finger is down.
        Frame();
        touches.EndTouch(1);
        Frame();
    }

    [[nodiscard]] static int64_t GestureFrames(float seconds) {
        // At least two frames, so that even a gesture of 0 seconds has a position between its
        // start and its end; 0.5 seconds gives 30.
        return std::max<int64_t>(2, std::llround(seconds / FrameSeconds));
    }

    void Drag(const ScenarioStep& step) {
        RequireOnScreen(step, step.At);
        RequireOnScreen(step, step.To);
        Add("user", "user:drag",
            fmt::format("[{}] user: drags from ({}, {}) to ({}, {})", _phone.Name, step.At.x,
                        step.At.y, step.To.x, step.To.y));
        engine::ScriptedTouches& touches = _sim->Runtime().Touches();
        const int64_t frames = GestureFrames(step.Seconds);
        touches.BeginTouch(1, step.At);
        Frame();
        // Starts at 1 because the touch already began at the start point, and ends with t = 1,
        // exactly on the target. With 2 frames, a drag from x = 100 to x = 200 moves to 150 and
        // then 200, before the finger lifts in a frame of its own.
        for (int64_t i = 1; i <= frames; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(frames);
            touches.MoveTouch(1, engine::Vector2::Lerp(step.At, step.To, t));
            Frame();
        }
        touches.EndTouch(1);
        Frame();
    }

    // Pinch: two fingers on a line through the centre, their distance going from `From` to
    // `Until`. Twist: two fingers on a circle of `Radius`, turning by `Degrees`.
    void TwoFingers(const ScenarioStep& step) {
        const bool pinch = step.Kind == StepKind::Pinch;
        // Gives both finger positions at progress t from 0 to 1. A pinch from 100 to 300 px around
        // x = 180 starts at 130 and 230 and ends at 30 and 330. A twist of 90 degrees with radius
        // 50 starts with the fingers left and right of the centre and ends with them below and
        // above it.
        const auto fingers = [&](float t) {
            if (pinch) {
                const float half = (step.From + (step.Until - step.From) * t) * 0.5f;
                return std::pair{step.At + engine::Vector2(-half, 0.0f),
                                 step.At + engine::Vector2(half, 0.0f)};
            }
            const float angle = step.Degrees * t * engine::Mathf::Deg2Rad;
            const engine::Vector2 arm(std::cos(angle) * step.Radius,
                                      std::sin(angle) * step.Radius);
            return std::pair{step.At - arm, step.At + arm};
        };
        const auto [a0, b0] = fingers(0.0f);
        const auto [a1, b1] = fingers(1.0f);
        for (engine::Vector2 point : {a0, b0, a1, b1}) {
            RequireOnScreen(step, point);
        }
        Add("user", pinch ? "user:pinch" : "user:twist",
            pinch ? fmt::format("[{}] user: pinches from {} to {} px", _phone.Name, step.From,
                                step.Until)
                  : fmt::format("[{}] user: twists {} degrees", _phone.Name, step.Degrees));
        engine::ScriptedTouches& touches = _sim->Runtime().Touches();
        touches.BeginTouch(1, a0);
        touches.BeginTouch(2, b0);
        Frame();
        const int64_t frames = GestureFrames(step.Seconds);
        for (int64_t i = 1; i <= frames; ++i) {
            const auto [a, b] = fingers(static_cast<float>(i) / static_cast<float>(frames));
            touches.MoveTouch(1, a);
            touches.MoveTouch(2, b);
            Frame();
        }
        touches.EndTouch(1);
        touches.EndTouch(2);
        Frame();
    }

    [[nodiscard]] std::string ActiveSceneName() {
        return _sim->Runtime().Scenes().GetActiveScene().Name();
    }

    // The first view (shown or not) whose object has that name.
    engine::View* FindView(const std::string& name) {
        for (const auto& view : _sim->Runtime().GetWorld().FindObjectsOfType<engine::View>(true)) {
            if (view && view->GetGameObject().Name() == name) {
                return view.Get();
            }
        }
        return nullptr;
    }

    // The control at the step's path below its view, once the view is shown and `usable` holds:
    // like a user, the step waits (at most its limit) for the view, the control (a list's cells
    // appear once loaded) and its readiness; what never came is named.
    // The object at `path` below `root`, one name per level; "*" stands for the first active
    // child (a list's first item, whose name the scenario cannot know).
    static engine::Transform* FindPath(engine::Transform& root, const std::string& path) {
        engine::Transform* at = &root;
        size_t start = 0;
        while (at != nullptr && start <= path.size()) {
            const size_t slash = path.find('/', start);
            const std::string name =
                path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            engine::Transform* next = nullptr;
            for (int i = 0; i < at->ChildCount() && next == nullptr; ++i) {
                engine::Transform* child = at->GetChild(i);
                if (child != nullptr && (name == "*" ? child->GetGameObject().ActiveInHierarchy()
                                                     : child->GetGameObject().Name() == name)) {
                    next = child;
                }
            }
            at = next;
            if (slash == std::string::npos) {
                break;
            }
            start = slash + 1;
        }
        return at;
    }

    // A view of that name, or else a canvas of that name (controls outside any view, such as a
    // screen canvas's corner button); null when neither exists.
    engine::GameObject* FindScreen(const std::string& name, bool& shown) {
        // A view wins over a canvas of the same name, even while the view is hidden. For a canvas,
        // being active in the hierarchy counts as shown.
        if (engine::View* view = FindView(name)) {
            shown = view->IsVisible();
            return &view->GetGameObject();
        }
        for (const auto& canvas :
             _sim->Runtime().GetWorld().FindObjectsOfType<engine::Canvas>(true)) {
            if (canvas && canvas->GetGameObject().Name() == name) {
                shown = canvas->GetGameObject().ActiveInHierarchy();
                return &canvas->GetGameObject();
            }
        }
        shown = false;
        return nullptr;
    }

    // Waits until the object at the path has a TControl that is visible and passes the caller's
    // test. The reference is meant for use before the next frame, which may remove the object;
    // Press and Type both act on it first and run their frame afterwards.
    template <typename TControl>
    TControl& FindControl(const ScenarioStep& step, const char* kind,
                          const std::function<bool(TControl&)>& usable) {
        engine::GameObject* view = nullptr;
        bool shown = false;
        engine::Transform* found = nullptr;
        engine::Handle<TControl> control;
        const bool ready = FramesUntil(step, [&] {
            // The whole lookup starts over on each test, because views, list items and components
            // can appear or vanish between frames. The variables outside the lambda keep the last
            // result, from which the messages below are chosen.
            view = FindScreen(step.View, shown);
            found = view != nullptr ? FindPath(view->GetTransform(), step.Control) : nullptr;
            control = found != nullptr ? found->GetGameObject().GetComponent<TControl>()
                                       : engine::Handle<TControl>();
            return control && shown && control->GetGameObject().ActiveInHierarchy() &&
                   usable(*control);
        });
        if (ready) {
            return *control;
        }
        const float limit = step.Within.value_or(_runner._scenario.WaitLimitSeconds);
        // The checks follow the order of the lookup, so the message names the first thing that was
        // lacking at the end: the screen, the object at the path, the component on it, and last
        // its readiness.
        if (view == nullptr) {
            Fail(step, fmt::format("no view named \"{}\" exists in the scene {} (waited {} game "
                                   "seconds)",
                                   step.View, ActiveSceneName(), limit));
        }
        if (found == nullptr) {
            Fail(step, fmt::format("the view \"{}\" has no {} \"{}\" (waited {} game seconds)",
                                   step.View, kind, step.Control, limit));
        }
        if (!control) {
            Fail(step, fmt::format("\"{}\" in the view \"{}\" is not a {}", step.Control,
                                   step.View, kind));
        }
        Fail(step, fmt::format("the {} \"{}\" in the view \"{}\" could not be used within {} "
                               "game seconds (the view is {}shown)",
                               kind, step.Control, step.View, limit, shown ? "" : "not "));
    }

    // A button is clicked; a toggle is clicked too, which flips it.
    void Press(const ScenarioStep& step) {
        // Searches for the common base type so that one lookup serves both kinds. Any other
        // Selectable at the path does not pass the test, and the step then fails at its limit as a
        // control that could not be used.
        engine::Selectable& control = FindControl<engine::Selectable>(
            step, "button or toggle", [](engine::Selectable& c) {
                return c.IsInteractable() && (dynamic_cast<engine::Button*>(&c) != nullptr ||
                                              dynamic_cast<engine::Toggle*>(&c) != nullptr);
            });
        Add("user", "user:press",
            fmt::format("[{}] user: presses {}/{}", _phone.Name, step.View, step.Control));
        if (auto* button = dynamic_cast<engine::Button*>(&control)) {
            button->Press();
        } else if (auto* toggle = dynamic_cast<engine::Toggle*>(&control)) {
            toggle->SetIsOn(!toggle->IsOn());
        }
        Frame();
    }

    void Type(const ScenarioStep& step) {
        engine::InputField& field = FindControl<engine::InputField>(
            step, "input field", [](engine::InputField& f) { return f.IsInteractable(); });
        Add("user", "user:type",
            fmt::format("[{}] user: types \"{}\" into {}/{}", _phone.Name, step.Text, step.View,
                        step.Control));
        // The field is activated before the text goes in, and editing is then ended by either
        // submitting or deactivating it, so no later step starts with this field left active by
        // this one.
        field.ActivateInputField();
        field.InsertText(step.Text);
        if (step.Submit) {
            field.Submit();
        } else {
            field.DeactivateInputField();
        }
        Frame();
    }

    void Screenshot(const ScenarioStep& step) {
        // The next frame, finished: captures read what was drawn last.
        Frame();
        const fs::path folder = _runner._env.Out / "screenshots";
        fs::create_directories(folder);
        ScreenshotRecord shot;
        shot.Phone = _phone.Name;
        shot.Name = step.Shot;
        // Read after the frame above, so it is the time of the frame in the picture.
        shot.Time = _sim->GameTime();
        shot.Screen = folder / fmt::format("{}-{}.png", _phone.Name, step.Shot);
        engine::SavePngFile(shot.Screen, _sim->Screen());
        const engine::Image camera = _sim->CameraPicture();
        // A picture of width 0 means there is none to save; the record's camera path then stays
        // unset.
        if (camera.Width() > 0) {
            shot.Camera = folder / fmt::format("{}-{}-camera.png", _phone.Name, step.Shot);
            engine::SavePngFile(shot.Camera, camera);
        }
        Add("capture", "capture:screenshot",
            fmt::format("[{}] screenshot {}", _phone.Name, shot.Screen.filename().string()));
        _result.Screenshots.push_back(std::move(shot));
    }

    void Lifecycle(const ScenarioStep& step) {
        engine::ApplicationLifecycle& lifecycle = _sim->Runtime().Lifecycle();
        Add("app", "app:" + step.Moment, fmt::format("[{}] app: {}", _phone.Name, step.Moment));
        if (step.Moment == "pause") {
            lifecycle.RaisePause(true);
        } else if (step.Moment == "resume") {
            lifecycle.RaisePause(false);
        } else if (step.Moment == "lowMemory") {
            // Any moment other than the three named above is treated as a quit, so the scenario
            // reader has to admit no other words. A refused quit is recorded as an event and does
            // not fail the step.
            lifecycle.RaiseLowMemory();
        } else if (!lifecycle.Quit()) {
            Add("app", "app:quit-refused", fmt::format("[{}] app: the quit was refused",
                                                       _phone.Name));
        }
        Frame();
    }

    // --- events ---

    void Add(std::string kind, std::string step, std::string text) {
        // Stamps the event with the current frame and game time, so it must be called when the
        // thing happens, not afterwards.
        Add(SimEvent{std::move(kind), std::move(step), std::move(text), engine::Time::FrameCount(),
                     engine::Time::GetTime()});
    }

    void Add(SimEvent event) {
        if (_runner._env.PrintEvents) {
            fmt::print("[{:>6}] {}\n", event.frame, event.text);
            // Flushed for each event so that progress appears at once even when the output goes to
            // a pipe or a file.
            std::fflush(stdout);
        }
        _result.Events.push_back(std::move(event));
    }

    // The references point at the runner, the scenario's phone and the result Run is filling; all
    // must outlive this object, as they do inside Run's loop.
    ScenarioRunner& _runner;
    const ScenarioPhone& _phone;
    RunResult& _result;
    std::unique_ptr<SimPhone> _sim;
    std::vector<std::string> _pendingUploads;
    // How many occurrences of each event key earlier waits of this phone have used up. The map
    // belongs to the PhoneRun, so each phone starts counting afresh.
    std::map<std::string, int> _consumed;
    std::map<std::string, size_t> _logConsumed;
    size_t _uploadsConsumed = 0;
    size_t _logFrom = 0;
    bool _viewSeen = false;
};

ScenarioRunner::ScenarioRunner(const Scenario& scenario, RunEnvironment environment,
                               RunHooks hooks)
    : _scenario(scenario), _env(std::move(environment)), _hooks(std::move(hooks)) {}

ScenarioRunner::~ScenarioRunner() = default;

// Failures in the room or in a phone come back in the result's Failure, while an error in
// preparing the output and settings folders is thrown to the caller. The first failing phone ends
// the run, and events, uploads and screenshots gathered until then stay in the result.
RunResult ScenarioRunner::Run() {
    RunResult result;
    fs::create_directories(_env.Out);
    const fs::path settings = _env.Out / "phones" / "settings";
    CopySettingsForServer(_env.Settings, settings, _env.Origin, _env.ApiVersion);

    platform::SimulatedRoom room;
    const fs::path named = _env.Rooms / (_scenario.Room + ".json");
    try {
        // A room file in the rooms folder comes first: "LivingRoom" is tried there as
        // LivingRoom.json, and if that does not exist the text itself is taken as a path.
        room = platform::LoadRoomFile(fs::exists(named) ? named : fs::path(_scenario.Room));
    } catch (const std::exception& error) {
        result.Failure = fmt::format("\"room\": {}", error.what());
        return result;
    }
    for (const ScenarioPhone& phone : _scenario.Phones) {
        try {
            // Lives for one round of the loop, so a phone is fully torn down before the next is
            // built, and also before a catch block below runs.
            PhoneRun run(*this, phone, result, settings, room);
            run.Play();
        } catch (const StepFailure& failure) {
            result.Failure = failure.what();
            return result;
        } catch (const std::exception& error) {
            result.Failure = fmt::format("phone {}: {}", phone.Name,
                                         engine::RedactSecret(error.what(), _env.Token));
            return result;
        }
    }
    // Reached once all phones have played to the end, since each failure above returns earlier.
    result.Completed = true;
    return result;
}

}  // namespace trelk::sim
