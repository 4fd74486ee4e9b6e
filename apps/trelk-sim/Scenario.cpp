#include "apps/trelk-sim/Scenario.h"

#include "apps/trelk-sim/JsonLines.h"
#include "module/core/SignalsInstaller.h"
#include "platform/ar/simulated/detail/StrictJson.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>

namespace trelk::sim {

namespace {

using Json = nlohmann::json;
using platform::detail::StrictJson;

// Collects the catalogue's names; declares nothing anywhere.
struct SignalNameCollector {
    std::vector<std::string> names;
    bool onlyEmpty = false;
    template <typename TSignal>
    void DeclareSignal(engine::MissingSubscriberPolicy) {
        if (!onlyEmpty || std::is_empty_v<TSignal>) {
            names.push_back(engine::TypeName<TSignal>());
        }
    }
};

constexpr std::array<std::string_view, 5> HostMessages = {
    "SetFirebaseToken", "CreateSpray", "EditSpray", "LiveViewSpray", "LiveViewSprayList"};
constexpr std::array<std::string_view, 5> HostMethods = {"exitArScene", "onUnityReady",
                                                         "goToPublish", "logEvent",
                                                         "getSafeInsets"};
constexpr std::array<std::string_view, 4> Moments = {"pause", "resume", "lowMemory", "quit"};
constexpr std::array<std::string_view, 15> Actions = {
    "host",  "wait",  "hold",   "camera",     "tap",       "drag",  "pinch", "twist",
    "press", "type",  "device", "screenshot", "lifecycle", "phase", "fire"};

// Screen coordinates and distances are pixels of a phone screen.
constexpr float PixelLimit = 20000.0f;
constexpr float RoomLimit = 1000.0f;
constexpr float SecondsLimit = 3600.0f;

template <size_t N>
bool OneOf(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

template <size_t N>
std::string Listed(const std::array<std::string_view, N>& names) {
    return fmt::format("{}", fmt::join(names, ", "));
}

class ScenarioReader {
public:
    ScenarioReader(std::string_view text, std::string source)
        : _json("scenario", source, [](const std::string& message) {
              throw ScenarioError(message);
          }),
          _text(text) {}

    Scenario Read() {
        const Json root = _json.Parse(_text);
        _lines = JsonValueLines(_text);
        _json.RequireObject(root, "", {"name", "room", "screen", "waitLimitSeconds", "phones"});
        Scenario scenario;
        scenario.Name = _json.String(root, "name", "", false);
        scenario.Room = _json.String(root, "room", "", true);
        if (scenario.Room.empty()) {
            _json.Fail(At("/room", "\"room\""), "must name a room");
        }
        if (auto screen = root.find("screen"); screen != root.end()) {
            const engine::Vector2 size = _json.Vec2(*screen, At("/screen", "\"screen\""),
                                                    "\"screen\"", 8192.0f);
            if (size.x < 64.0f || size.y < 64.0f || size.x != static_cast<int>(size.x) ||
                size.y != static_cast<int>(size.y)) {
                _json.Fail(At("/screen", "\"screen\""),
                           "must be two whole numbers of pixels from 64 to 8192");
            }
            scenario.ScreenWidth = static_cast<int>(size.x);
            scenario.ScreenHeight = static_cast<int>(size.y);
        }
        scenario.WaitLimitSeconds =
            _json.Number(root, "waitLimitSeconds", At("/waitLimitSeconds", "\"waitLimitSeconds\""),
                         0.1f, SecondsLimit, scenario.WaitLimitSeconds);
        const Json& phones = _json.RequireArray(root, "phones", "", MaxPhones);
        if (phones.empty()) {
            _json.Fail("", "\"phones\" must list at least one phone");
        }
        for (size_t i = 0; i < phones.size(); ++i) {
            scenario.Phones.push_back(ReadPhone(phones[i], i));
            for (size_t j = 0; j < i; ++j) {
                if (scenario.Phones[j].Name == scenario.Phones[i].Name) {
                    _json.Fail(PhoneWhere(i, scenario.Phones[i].Name),
                               "another phone has the same name");
                }
            }
        }
        return scenario;
    }

private:
    // "line 12: WHAT", or WHAT alone when the line is unknown.
    [[nodiscard]] std::string At(const std::string& pointer, const std::string& what) const {
        const int line = LineOf(pointer);
        return line > 0 ? fmt::format("{} (line {})", what, line) : what;
    }
    [[nodiscard]] int LineOf(const std::string& pointer) const {
        auto found = _lines.find(pointer);
        return found == _lines.end() ? 0 : found->second;
    }
    [[nodiscard]] std::string PhoneWhere(size_t index, const std::string& name) const {
        return At(fmt::format("/phones/{}", index),
                  name.empty() ? fmt::format("phone {}", index + 1) : "phone " + name);
    }

    ScenarioPhone ReadPhone(const Json& value, size_t index) {
        const std::string pointer = fmt::format("/phones/{}", index);
        std::string where = PhoneWhere(index, "");
        _json.RequireObject(value, where, {"name", "start", "safeInsets", "device", "scannedBefore",
                                    "resolveError", "steps"});
        ScenarioPhone phone;
        phone.Line = LineOf(pointer);
        phone.Name = _json.String(value, "name", where, false);
        if (phone.Name.empty()) {
            phone.Name = std::string(1, static_cast<char>('A' + index));
        }
        where = PhoneWhere(index, phone.Name);
        if (auto start = value.find("start"); start != value.end()) {
            if (start->is_string()) {
                phone.StartViewpoint = start->get<std::string>();
            } else {
                phone.StartPose = ReadPose(*start, where + ": \"start\"");
            }
        } else {
            _json.Fail(where, "\"start\" is missing (a viewpoint of the room or a pose)");
        }
        if (auto insets = value.find("safeInsets"); insets != value.end()) {
            if (!insets->is_array() || insets->size() != 4) {
                _json.Fail(where, "\"safeInsets\" must be [left, top, right, bottom] pixels");
            }
            std::array<float, 4> v{};
            for (size_t i = 0; i < 4; ++i) {
                v[i] = _json.Number((*insets)[i], where, "\"safeInsets\"", 0.0f, PixelLimit);
            }
            phone.SafeInsets = engine::Vector4(v[0], v[1], v[2], v[3]);
        }
        if (auto device = value.find("device"); device != value.end()) {
            if (!device->is_object()) {
                _json.Fail(where, "\"device\" must be an object (a device script)");
            }
            phone.DeviceScript = *device;
        }
        phone.ScannedBefore = _json.Bool(value, "scannedBefore", where, false);
        if (auto error = value.find("resolveError"); error != value.end()) {
            // A resolve a few metres off is no longer a phone finding the trelk at all.
            phone.ResolveError = _json.Vec3(*error, where, "\"resolveError\"", 10.0f);
        }
        const Json& steps = _json.RequireArray(value, "steps", where, MaxSteps);
        for (size_t i = 0; i < steps.size(); ++i) {
            phone.Steps.push_back(ReadStep(steps[i], pointer + fmt::format("/steps/{}", i),
                                           phone.Name, i));
        }
        return phone;
    }

    platform::Pose ReadPose(const Json& value, const std::string& where) const {
        _json.RequireObject(value, where, {"position", "lookAt", "euler", "rotation"});
        auto position = value.find("position");
        if (position == value.end()) {
            _json.Fail(where, "\"position\" is missing");
        }
        const engine::Vector3 at = _json.Vec3(*position, where, "\"position\"", RoomLimit);
        if (auto target = value.find("lookAt"); target != value.end()) {
            if (value.contains("euler") || value.contains("rotation")) {
                _json.Fail(where, "\"lookAt\" takes no \"euler\" or \"rotation\" beside it");
            }
            const engine::Vector3 look = _json.Vec3(*target, where, "\"lookAt\"", RoomLimit);
            if (engine::Vector3::Distance(look, at) < 1e-3f) {
                _json.Fail(where, "\"lookAt\" must lie away from \"position\"");
            }
            return platform::CameraPath::LookAt(at, look);
        }
        return {at, _json.Rotation(value, where)};
    }

    engine::Vector2 Point(const Json& value, const std::string& where, const char* what) const {
        return _json.Vec2(value, where, fmt::format("\"{}\"", what), PixelLimit);
    }
    [[nodiscard]] const Json& Member(const Json& object, const char* key,
                                     const std::string& where) const {
        auto it = object.find(key);
        if (it == object.end()) {
            _json.Fail(where, fmt::format("\"{}\" is missing", key));
        }
        return *it;
    }
    float Seconds(const Json& object, const std::string& where, float fallback) const {
        return _json.Number(object, "seconds", where, 0.0f, SecondsLimit, fallback);
    }

    ScenarioStep ReadStep(const Json& value, const std::string& pointer,
                          const std::string& phoneName, size_t index) {
        ScenarioStep step;
        step.Line = LineOf(pointer);
        const auto where = [&](const std::string& action) {
            return step.Line > 0 ? fmt::format("phone {}, step {} ({}, line {})", phoneName,
                                               index + 1, action, step.Line)
                                 : fmt::format("phone {}, step {} ({})", phoneName, index + 1,
                                               action);
        };
        if (!value.is_object()) {
            _json.Fail(where("?"), "a step must be an object with one action");
        }
        std::vector<std::string> actions;
        for (const auto& [key, member] : value.items()) {
            (void)member;
            if (OneOf(Actions, key)) {
                actions.push_back(key);
            }
        }
        if (actions.size() != 1) {
            _json.Fail(where("?"), actions.empty()
                                       ? fmt::format("no action; a step takes one of {}",
                                                     Listed(Actions))
                                       : fmt::format("more than one action ({})",
                                                     fmt::join(actions, ", ")));
        }
        step.Action = actions.front();
        step.Where = where(step.Action);
        const Json& body = value[step.Action];
        const std::string& w = step.Where;

        if (step.Action == "host") {
            step.Kind = StepKind::Host;
            _json.RequireObject(value, w, {"host", "argument"});
            if (!body.is_string() || !OneOf(HostMessages, body.get<std::string>())) {
                _json.Fail(w, fmt::format("\"host\" must be one of {}", Listed(HostMessages)));
            }
            step.Method = body.get<std::string>();
            step.Argument = _json.String(value, "argument", w, false);
            step.ArgumentIsUpload = step.Argument == "@uploaded";
            if (step.Method == "SetFirebaseToken" && value.contains("argument")) {
                _json.Fail(w, "SetFirebaseToken sends the run's token; it takes no \"argument\"");
            }
        } else if (step.Action == "wait") {
            step.Kind = StepKind::Wait;
            _json.RequireObject(value, w, {"wait"});
            ReadWait(body, step);
        } else if (step.Action == "hold") {
            step.Kind = StepKind::Hold;
            _json.RequireObject(value, w, {"hold"});
            step.Seconds = _json.Number(body, w, "\"hold\"", 0.0f, SecondsLimit);
        } else if (step.Action == "camera") {
            step.Kind = StepKind::Camera;
            _json.RequireObject(value, w, {"camera"});
            if (body.is_object() && body.contains("viewpoint")) {
                _json.RequireObject(body, w, {"viewpoint"});
                step.Viewpoint = _json.String(body, "viewpoint", w, true);
            } else if (body.is_object() && body.contains("path")) {
                _json.RequireObject(body, w, {"path"});
                try {
                    step.Path = platform::ParseCameraPath(body["path"].dump(), "path");
                } catch (const platform::CameraPathError& error) {
                    _json.Fail(w, error.what());
                }
                if (step.Path->Empty()) {
                    _json.Fail(w, "the camera path has no keys");
                }
            } else {
                step.Pose = ReadPose(body, w);
            }
        } else if (step.Action == "tap") {
            step.Kind = StepKind::Tap;
            _json.RequireObject(value, w, {"tap"});
            step.At = Point(body, w, "tap");
        } else if (step.Action == "drag") {
            step.Kind = StepKind::Drag;
            _json.RequireObject(value, w, {"drag"});
            _json.RequireObject(body, w, {"from", "to", "seconds"});
            step.At = Point(Member(body, "from", w), w, "from");
            step.To = Point(Member(body, "to", w), w, "to");
            step.Seconds = Seconds(body, w, 0.5f);
        } else if (step.Action == "pinch") {
            step.Kind = StepKind::Pinch;
            _json.RequireObject(value, w, {"pinch"});
            _json.RequireObject(body, w, {"center", "from", "to", "seconds"});
            step.At = Point(Member(body, "center", w), w, "center");
            step.From = _json.Number(Member(body, "from", w), w, "\"from\"", 1.0f, PixelLimit);
            step.Until = _json.Number(Member(body, "to", w), w, "\"to\"", 1.0f, PixelLimit);
            step.Seconds = Seconds(body, w, 0.5f);
        } else if (step.Action == "twist") {
            step.Kind = StepKind::Twist;
            _json.RequireObject(value, w, {"twist"});
            _json.RequireObject(body, w, {"center", "radius", "degrees", "seconds"});
            step.At = Point(Member(body, "center", w), w, "center");
            step.Radius =
                _json.Number(Member(body, "radius", w), w, "\"radius\"", 1.0f, PixelLimit);
            step.Degrees =
                _json.Number(Member(body, "degrees", w), w, "\"degrees\"", -720.0f, 720.0f);
            step.Seconds = Seconds(body, w, 0.5f);
        } else if (step.Action == "press") {
            step.Kind = StepKind::Press;
            _json.RequireObject(value, w, {"press"});
            _json.RequireObject(body, w, {"view", "button", "within"});
            step.View = _json.String(body, "view", w, true);
            step.Control = _json.String(body, "button", w, true);
            if (body.contains("within")) {
                step.Within = _json.Number(body, "within", w, 0.0f, SecondsLimit, 0.0f);
            }
        } else if (step.Action == "type") {
            step.Kind = StepKind::Type;
            _json.RequireObject(value, w, {"type"});
            _json.RequireObject(body, w, {"view", "field", "text", "submit", "within"});
            if (body.contains("within")) {
                step.Within = _json.Number(body, "within", w, 0.0f, SecondsLimit, 0.0f);
            }
            step.View = _json.String(body, "view", w, true);
            step.Control = _json.String(body, "field", w, true);
            step.Text = _json.String(body, "text", w, true);
            step.Submit = _json.Bool(body, "submit", w, true);
        } else if (step.Action == "device") {
            step.Kind = StepKind::Device;
            _json.RequireObject(value, w, {"device"});
            if (!body.is_object()) {
                _json.Fail(w, "\"device\" must be an object (a device script)");
            }
            step.Script = body;
        } else if (step.Action == "screenshot") {
            step.Kind = StepKind::Screenshot;
            _json.RequireObject(value, w, {"screenshot"});
            step.Shot = body.is_string() ? body.get<std::string>() : std::string();
            const bool plain = !step.Shot.empty() && step.Shot.size() <= 64 &&
                               std::all_of(step.Shot.begin(), step.Shot.end(), [](char c) {
                                   return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
                                          c == '-' || c == '_';
                               });
            if (!plain) {
                _json.Fail(w, "\"screenshot\" must be a name of 1 to 64 letters, digits, '-' "
                              "or '_' (it becomes a file name)");
            }
        } else if (step.Action == "phase") {
            step.Kind = StepKind::Phase;
            _json.RequireObject(value, w, {"phase"});
            if (!body.is_string() || body.get<std::string>().empty() ||
                body.get<std::string>().size() > 80) {
                _json.Fail(w, "\"phase\" must be a name of 1 to 80 bytes");
            }
            step.Name = body.get<std::string>();
        } else if (step.Action == "fire") {
            step.Kind = StepKind::Fire;
            _json.RequireObject(value, w, {"fire"});
            const auto& names = FireableSignalNames();
            if (!body.is_string() ||
                !std::binary_search(names.begin(), names.end(), body.get<std::string>())) {
                _json.Fail(w, "\"fire\" must name a signal of the module's catalogue that "
                              "carries nothing");
            }
            step.Name = body.get<std::string>();
        } else {
            step.Kind = StepKind::Lifecycle;
            _json.RequireObject(value, w, {"lifecycle"});
            if (!body.is_string() || !OneOf(Moments, body.get<std::string>())) {
                _json.Fail(w, fmt::format("\"lifecycle\" must be one of {}", Listed(Moments)));
            }
            step.Moment = body.get<std::string>();
        }
        return step;
    }

    void ReadWait(const Json& body, ScenarioStep& step) const {
        const std::string& w = step.Where;
        _json.RequireObject(body, w,
                            {"signal", "scene", "hostCall", "view", "planes", "upload", "log",
                             "within"});
        if (body.contains("within")) {
            step.Within = _json.Number(body, "within", w, 0.0f, SecondsLimit, 0.0f);
        }
        const size_t conditions = body.size() - (step.Within ? 1 : 0);
        if (conditions != 1) {
            _json.Fail(w, "a wait takes exactly one condition: signal, scene, hostCall, view, "
                          "planes, upload or log");
        }
        if (body.contains("signal")) {
            step.Wait = WaitKind::Signal;
            step.Name = _json.String(body, "signal", w, true);
            const auto& names = CatalogueSignalNames();
            if (!std::binary_search(names.begin(), names.end(), step.Name)) {
                _json.Fail(w, fmt::format("\"{}\" is not a signal of the module's catalogue",
                                          step.Name));
            }
        } else if (body.contains("scene")) {
            step.Wait = WaitKind::Scene;
            step.Name = _json.String(body, "scene", w, true);
        } else if (body.contains("hostCall")) {
            step.Wait = WaitKind::HostCall;
            step.Name = _json.String(body, "hostCall", w, true);
            if (!OneOf(HostMethods, step.Name)) {
                _json.Fail(w, fmt::format("\"hostCall\" must be one of {}", Listed(HostMethods)));
            }
        } else if (body.contains("view")) {
            step.Wait = WaitKind::View;
            step.Name = _json.String(body, "view", w, true);
        } else if (body.contains("planes")) {
            step.Wait = WaitKind::Planes;
            const float count = _json.Number(body["planes"], w, "\"planes\"", 1.0f, 100.0f);
            if (count != static_cast<int>(count)) {
                _json.Fail(w, "\"planes\" must be a whole number");
            }
            step.Count = static_cast<int>(count);
        } else if (body.contains("upload")) {
            step.Wait = WaitKind::Upload;
            if (!_json.Bool(body, "upload", w, false)) {
                _json.Fail(w, "\"upload\" can only be true");
            }
        } else {
            step.Wait = WaitKind::Log;
            step.Name = _json.String(body, "log", w, true);
            if (step.Name.empty()) {
                _json.Fail(w, "\"log\" needs a text to look for");
            }
        }
    }

    StrictJson _json;
    std::string_view _text;
    std::map<std::string, int> _lines;
};

}  // namespace

Scenario ReadScenario(std::string_view text, const std::string& source) {
    return ScenarioReader(text, source).Read();
}

void ResizeScreen(Scenario& scenario, int width, int height) {
    const float sx = static_cast<float>(width) / static_cast<float>(scenario.ScreenWidth);
    const float sy = static_cast<float>(height) / static_cast<float>(scenario.ScreenHeight);
    const auto scale = [&](engine::Vector2& point) {
        point = {point.x * sx, point.y * sy};
    };
    for (ScenarioPhone& phone : scenario.Phones) {
        if (phone.SafeInsets) {
            engine::Vector4& insets = *phone.SafeInsets;
            insets = {insets.x * sx, insets.y * sy, insets.z * sx, insets.w * sy};
        }
        for (ScenarioStep& step : phone.Steps) {
            scale(step.At);
            scale(step.To);
            step.From *= sx;
            step.Until *= sx;
            step.Radius *= sx;
        }
    }
    scenario.ScreenWidth = width;
    scenario.ScreenHeight = height;
}

namespace {

std::vector<std::string> SortedSignalNames(bool onlyEmpty) {
    SignalNameCollector collector;
    collector.onlyEmpty = onlyEmpty;
    SignalsInstaller::Install(collector);
    std::sort(collector.names.begin(), collector.names.end());
    return collector.names;
}

}  // namespace

const std::vector<std::string>& CatalogueSignalNames() {
    static const std::vector<std::string> names = SortedSignalNames(false);
    return names;
}

const std::vector<std::string>& FireableSignalNames() {
    static const std::vector<std::string> names = SortedSignalNames(true);
    return names;
}

}  // namespace trelk::sim
