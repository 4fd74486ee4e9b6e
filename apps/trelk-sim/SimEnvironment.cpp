/*
 * Prepares the process-wide pieces a run depends on and turns the run's result into files. The
 * constructor makes the token, attaches the log sink that redacts it, sets up the screen and
 * graphics device, and starts the devserver accepting that token. Environment then packs the
 * folders, origin, token and log for the runner. After the run, WriteRunFiles splits the host
 * calls between two JSON-lines files and writes the log, while RunResultJson only builds a value,
 * which WriteJsonFile can store.
 */
#include "apps/trelk-sim/SimEnvironment.h"

#include "apps/trelk-devserver/CloudAnchorService.h"
#include "apps/trelk-devserver/DevServer.h"
#include "engine/base/Screen.h"
#include "engine/render/EglPlatform.h"
#include "engine/render/GraphicsDevice.h"

#include <fmt/core.h>

#include <fstream>

namespace trelk::sim {

namespace fs = std::filesystem;

SimEnvironment::SimEnvironment(const fs::path& out, int screenWidth, int screenHeight,
                               bool verbose)
    : _out(out), _token(MakeToken("sim-")) {
    // Attached before the server is started, so lines logged during its start-up pass through the
    // redacting sink. If a later step throws, the members already built are destroyed and
    // ScopedSimLog detaches the sink again.
    _log = std::make_shared<SimLogSink>(_token, verbose);
    _attached = std::make_unique<ScopedSimLog>(_log);
    fs::create_directories(out);
    engine::Screen::SetResolution(screenWidth, screenHeight);
    // The device is process-wide and the destructor leaves it installed, so a later environment in
    // the same process reuses it.
    if (!engine::GraphicsDevice::Exists()) {
        engine::GraphicsDevice::Install(
            engine::EglPlatform::CreateHeadless(screenWidth, screenHeight));
    }
    devserver::DevServerOptions options;
    options.DataDir = out / "devserver";
    std::error_code ignored;
    // Clears what an earlier run left in the same folder. The error-code overload does not throw
    // on a failed removal, and a folder that does not exist is no error.
    fs::remove_all(options.DataDir, ignored);
    options.Tokens = {_token};
    // The devserver makes cloud anchor operations wait on its wall clock; the phones run on a
    // simulated one, so any wait there would change how many frames a host or resolve takes
    // from run to run. At 0 s the same scenario plays the same frames.
    options.AnchorHostingSeconds = 0.0;
    options.AnchorResolvingSeconds = 0.0;
    // The bundles the build generated beside the pack, when there are any.
    const fs::path bundles = FindPackFolder().parent_path() / "bundles";
    // Only a folder with a catalog counts. With the pack at /b/assets/pack this looks for
    // /b/assets/bundles/catalog.json; without it _bundles stays empty and Environment reports
    // ServesBundles as false.
    if (fs::exists(bundles / "catalog.json")) {
        options.BundlesDir = bundles;
        _bundles = bundles;
    }
    _server = std::make_unique<devserver::DevServer>(std::move(options));
    _server->Start();
}

SimEnvironment::~SimEnvironment() {
    // The server goes first, while the sink is still attached, so what it logs on stopping is
    // captured and redacted too.
    _server.reset();
    _attached.reset();
}

RunEnvironment SimEnvironment::Environment() const {
    RunEnvironment env;
    env.Out = _out;
    env.Settings = FindSettingsFolder();
    env.Pack = FindPackFolder();
    // The runner gets the folder the server was given, or the devserver's default when that option
    // is empty.
    env.Rooms = _server->Options().RoomsDir.empty() ? devserver::DefaultRoomsFolder()
                                                    : _server->Options().RoomsDir;
    env.Origin = _server->Origin();
    env.ApiVersion = _server->Options().ApiVersion;
    env.ServesBundles = !_bundles.empty();
    env.Token = _token;
    env.Log = _log;
    return env;
}

void WriteJsonFile(const fs::path& path, const nlohmann::ordered_json& json) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // The replace handler writes U+FFFD for bytes that are not valid UTF-8, where dump would
    // otherwise throw. A failed open leaves the stream in a failed state, so the test below covers
    // that as well.
    file << json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::vector<std::string> WriteRunFiles(const fs::path& out, const RunResult& result,
                                       const SimLogSink& log) {
    std::ofstream calls(out / "host-calls.jsonl", std::ios::binary | std::ios::trunc);
    std::ofstream analytics(out / "analytics.jsonl", std::ios::binary | std::ios::trunc);
    for (const HostCallRecord& call : result.HostCalls) {
        nlohmann::ordered_json line;
        line["phone"] = call.Phone;
        line["frame"] = call.Frame;
        line["time"] = call.Time;
        if (call.Method == "logEvent") {
            line["event"] = call.Arguments.empty() ? "" : call.Arguments[0];
            // The event's parameters as the host receives them: a JSON text, kept as JSON when
            // it reads as such.
            const std::string data = call.Arguments.size() > 1 ? call.Arguments[1] : "";
            // Parsing with exceptions off gives a discarded value for bad JSON. Data of {"n":1} is
            // stored as an object, while the text abc is stored as the string "abc".
            auto parsed = nlohmann::ordered_json::parse(data, nullptr, false);
            line["data"] = parsed.is_discarded() ? nlohmann::ordered_json(data) : parsed;
            // An indent of -1 prints the object on one line, and line breaks inside strings are
            // escaped, so a record never spreads over several lines.
            analytics << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                      << '\n';
        } else {
            line["method"] = call.Method;
            line["arguments"] = call.Arguments;
            calls << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        }
    }
    std::ofstream lines(out / "log.txt", std::ios::binary | std::ios::trunc);
    // Lines() returns a copy taken under the sink's lock, so logging can go on during the write.
    for (const engine::LogLine& line : log.Lines()) {
        lines << engine::ToString(line.level) << ' ' << line.text << '\n';
    }
    if (!calls || !analytics || !lines) {
        throw std::runtime_error("cannot write the run's files into " + out.string());
    }
    return {"host-calls.jsonl", "analytics.jsonl", "log.txt"};
}

nlohmann::ordered_json RunResultJson(const RunResult& result, const fs::path& out) {
    const auto relative = [&](const fs::path& path) {
        // An empty path stays an empty string rather than being resolved against `out`.
        return path.empty() ? std::string() : fs::relative(path, out).string();
    };
    nlohmann::ordered_json json;
    json["completed"] = result.Completed;
    if (!result.Completed) {
        json["failure"] = result.Failure;
    }
    // ordered_json keeps its members in a vector, so adding a key can move the earlier ones and
    // leave references to them dangling. Each array reference here is finished with before the
    // next key is added; keep that order when adding a section.
    auto& timings = json["phones"] = nlohmann::ordered_json::array();
    for (const PhoneTiming& timing : result.Timings) {
        // Memory is divided in floating point, so 1536 KB comes out as 1.5 MB.
        timings.push_back({{"phone", timing.Phone},
                           {"wallSeconds", timing.WallSeconds},
                           {"gameSeconds", timing.GameSeconds},
                           {"frames", timing.Frames},
                           {"peakResidentMB", static_cast<double>(timing.PeakResidentKb) / 1024.0},
                           {"residentAtStartMB",
                            static_cast<double>(timing.StartResidentKb) / 1024.0}});
    }
    auto& uploads = json["uploads"] = nlohmann::ordered_json::array();
    for (const UploadRecord& upload : result.Uploads) {
        nlohmann::ordered_json files = nlohmann::ordered_json::object();
        for (const auto& [part, path] : upload.Result.Files) {
            files[part] = path.string();
        }
        uploads.push_back({{"phone", upload.Phone},
                           {"uploaded", upload.Result.Uploaded},
                           {"trelkId", upload.Result.TrelkId},
                           {"error", upload.Result.Error},
                           {"files", files}});
    }
    auto& shots = json["screenshots"] = nlohmann::ordered_json::array();
    for (const ScreenshotRecord& shot : result.Screenshots) {
        shots.push_back({{"phone", shot.Phone},
                         {"name", shot.Name},
                         {"time", shot.Time},
                         {"screen", relative(shot.Screen)},
                         {"camera", relative(shot.Camera)}});
    }
    auto& events = json["events"] = nlohmann::ordered_json::array();
    for (const SimEvent& event : result.Events) {
        events.push_back({{"frame", event.frame},
                          {"time", event.time},
                          {"kind", event.kind},
                          {"step", event.step},
                          {"text", event.text}});
    }
    return json;
}

}  // namespace trelk::sim
