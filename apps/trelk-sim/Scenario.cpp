/*
 * Reads a scenario's JSON text into phones and steps and refuses what does not fit, naming the
 * phone, step and line where it can. The text is parsed strictly, scanned a second time for line
 * numbers, and then walked from the root through phones to steps. Checks fail with a key path,
 * which one place turns into the final message by looking the path up in the parsed document and
 * the line map. Signal names are checked against lists built once from the module's installer. A
 * separate function rescales a scenario to another screen size.
 */
#include "apps/trelk-sim/Scenario.h"

#include "apps/trelk-sim/JsonLines.h"
#include "engine/base/JsonReader.h"
#include "module/core/SignalsInstaller.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <type_traits>

namespace trelk::sim {

namespace {

using Json = nlohmann::json;
using engine::JsonReader;
using engine::JsonReadError;

// Collects the catalogue's names; declares nothing anywhere.
struct SignalNameCollector {
    std::vector<std::string> names;
    // When set, just the signal types without data members are kept.
    bool onlyEmpty = false;
    // Install is handed this object and declares its signals on it; the type alone matters here,
    // so the policy goes unnamed.
    template <typename TSignal>
    void DeclareSignal(engine::MissingSubscriberPolicy) {
        if (!onlyEmpty || std::is_empty_v<TSignal>) {
            names.push_back(engine::TypeName<TSignal>());
        }
    }
};

constexpr std::array<std::string_view, 5> HostMessages = {
    "SetFirebaseToken", "CreateSpray", "EditSpray", "LiveViewSpray", "LiveViewSprayList"};
// Names a wait on a host call may give. Checking them at reading time turns a misspelt name into
// an error at its line.
constexpr std::array<std::string_view, 5> HostMethods = {"exitArScene", "onUnityReady",
                                                         "goToPublish", "logEvent",
                                                         "getSafeInsets"};
constexpr std::array<std::string_view, 4> Moments = {"pause", "resume", "lowMemory", "quit"};
// Each name here needs its own branch in ReadStep: the last branch there takes whatever is left as
// lifecycle, so a name added without one would be read as a lifecycle step.
constexpr std::array<std::string_view, 15> Actions = {
    "host",  "wait",  "hold",   "camera",     "tap",       "drag",  "pinch", "twist",
    "press", "type",  "device", "screenshot", "lifecycle", "phase", "fire"};
// ReadWait treats whatever is left after its named branches as log, so a new condition needs a
// branch there and a place in its list of allowed keys.
constexpr std::array<std::string_view, 7> Conditions = {"signal", "scene", "hostCall", "view",
                                                        "planes", "upload", "log"};

// The project configuration's switches a phone may set; its addresses are the run's.
constexpr std::array<std::string_view, 4> ConfigurationSwitches = {
    "AllowDynamicContentPlacementView", "AllowAnalytics", "AllowLogTracking", "IsMergedBuild"};

// Screen coordinates and distances are pixels of a phone screen.
constexpr float PixelLimit = 20000.0f;
// Room positions and look-at targets must lie within this distance of zero on each axis.
constexpr float RoomLimit = 1000.0f;
constexpr float SecondsLimit = 3600.0f;
// Far below the 64 levels the line scan follows, so a text that passes the parser does not outrun
// the scan.
constexpr int MaxDepth = 16;

template <size_t N>
bool OneOf(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

template <size_t N>
std::string Listed(const std::array<std::string_view, N>& names) {
    return fmt::format("{}", fmt::join(names, ", "));
}

// Phone and screenshot names become file names: plain names only, so none can leave its folder.
bool PlainName(const std::string& name, size_t maxSize) {
    return !name.empty() && name.size() <= maxSize &&
           std::all_of(name.begin(), name.end(), [](char c) {
               // The cast matters: isalnum is undefined for a negative char, which a UTF-8 byte
               // can be.
               return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
           });
}

// "A", "B", ... by its place in the file.
std::string DefaultPhoneName(size_t index) {
    // Index 0 gives "A", 25 gives "Z" and 26 gives "27".
    return index < 26 ? std::string(1, static_cast<char>('A' + index)) : std::to_string(index + 1);
}

// "phone A, step 4 (tap, line 12)".
std::string StepWhere(const std::string& phone, size_t index, const std::string& action,
                      int line) {
    // The index counts from 0 and the message from 1; a line of 0 means unknown and is left out.
    return line > 0 ? fmt::format("phone {}, step {} ({}, line {})", phone, index + 1, action, line)
                    : fmt::format("phone {}, step {} ({})", phone, index + 1, action);
}

// The one action key of a step, or "?" when it has none or several.
std::string ActionOf(const Json& step) {
    std::string found;
    // The step may be the very thing refused, so nothing about its shape is assumed.
    if (step.is_object()) {
        for (const auto& [key, member] : step.items()) {
            (void)member;
            if (OneOf(Actions, key)) {
                if (!found.empty()) {
                    return "?";
                }
                found = key;
            }
        }
    }
    return found.empty() ? "?" : found;
}

// Reads "[<digits>]" at `at` of `path`; moves `at` past it.
std::optional<size_t> IndexAt(const std::string& path, size_t& at) {
    if (at >= path.size() || path[at] != '[') {
        return std::nullopt;
    }
    size_t end = at + 1;
    size_t index = 0;
    while (end < path.size() && std::isdigit(static_cast<unsigned char>(path[end])) != 0) {
        index = index * 10 + static_cast<size_t>(path[end] - '0');
        ++end;
    }
    // The difference end - at counts the bracket and the digits, so at most 7 digits pass and a
    // longer run, whose sum may have wrapped, is refused. For "[12]" at position 0, end is 3, the
    // result 12 and at becomes 4. On refusal at stays where it was.
    if (end == at + 1 || end >= path.size() || path[end] != ']' || end - at > 8) {
        return std::nullopt;
    }
    at = end + 1;
    return index;
}

// Turns the reader's refusals, which name a key path ("phones[0].steps[3].drag.to"), into the
// scenario's own wording: the phone, the step with its action and line, what inside the step is
// wrong, and the line of that element when it is not the step's.
class ErrorNaming {
public:
    // The document is kept as a pointer and not copied, so it must outlive the call to Describe.
    ErrorNaming(std::string source, const Json* root, std::map<std::string, int> lines)
        : _source(std::move(source)), _root(root), _lines(std::move(lines)) {}

    [[nodiscard]] ScenarioError Describe(const JsonReadError& error) const {
        const std::string& path = error.Path();
        const int line = LineOf(path);
        const std::string prefix = "scenario " + _source + ": ";
        size_t at = 0;
        std::optional<size_t> phone;
        if (path.starts_with("phones[")) {
            at = std::string_view("phones").size();
            phone = IndexAt(path, at);
        }
        if (!phone) {
            if (path.empty()) {
                return {prefix + error.Problem(), line};
            }
            return {fmt::format("{}{}{}: {}", prefix, path, LineNote(line, 0), error.Problem()),
                    line};
        }
        const Json* phoneJson = Item(Member(_root, "phones"), *phone);
        const Json* name = Member(phoneJson, "name");
        // The name may itself be what was refused, so it is used only if it is plain; otherwise
        // the phone goes by its default letter or number.
        const std::string phoneName = name != nullptr && name->is_string() &&
                                              PlainName(name->get<std::string>(), MaxNameSize)
                                          ? name->get<std::string>()
                                          : DefaultPhoneName(*phone);
        std::optional<size_t> step;
        const size_t afterPhone = at;
        if (path.compare(at, 7, ".steps[") == 0) {
            at += std::string_view(".steps").size();
            step = IndexAt(path, at);
        }
        if (!step) {
            // The position may have moved past ".steps" before the index failed to read, so it is
            // put back to print the whole remainder.
            at = afterPhone;
            const int phoneLine = LineOf(path.substr(0, at));
            return {fmt::format("{}{}{}", prefix, phoneLine > 0
                                                      ? fmt::format("phone {} (line {})",
                                                                    phoneName, phoneLine)
                                                      : "phone " + phoneName,
                                Inside(path, at, line, phoneLine, error.Problem())),
                    line};
        }
        const Json* stepJson = Item(Member(phoneJson, "steps"), *step);
        const int stepLine = LineOf(path.substr(0, at));
        return {prefix +
                    StepWhere(phoneName, *step,
                              stepJson != nullptr ? ActionOf(*stepJson) : std::string("?"),
                              stepLine) +
                    Inside(path, at, line, stepLine, error.Problem()),
                line};
    }

    [[nodiscard]] int LineOf(const std::string& path) const {
        // The value itself, else the nearest enclosing value the text has (a missing key's
        // object).
        int line = 0;
        size_t best = 0;
        for (const auto& [known, at] : _lines) {
            // The character after the prefix must start a new path element, so "phones[0].step"
            // does not count as enclosing "phones[0].steps". For a missing
            // "phones[0].steps[3].drag.to" the line of "phones[0].steps[3].drag" is found.
            const bool encloses =
                path.starts_with(known) &&
                (known.size() == path.size() || known.empty() || path[known.size()] == '.' ||
                 path[known.size()] == '[');
            // The longest match wins. The test for 0 lets the root in, whose empty path has length
            // 0 and so cannot beat the initial best.
            if (encloses && (line == 0 || known.size() > best)) {
                line = at;
                best = known.size();
            }
        }
        return line;
    }

    // ReadPhone uses the same limit, and its message spells out 32, so the two must change
    // together.
    static constexpr size_t MaxNameSize = 32;

private:
    // ": drag.to (line 7): expected ..." below a phone or a step, "" for the element itself.
    static std::string Inside(const std::string& path, size_t at, int line, int outerLine,
                              const std::string& problem) {
        std::string inner = path.substr(at);
        if (inner.starts_with('.')) {
            inner.erase(0, 1);
        }
        if (inner.empty()) {
            return ": " + problem;
        }
        return fmt::format(": {}{}: {}", inner, LineNote(line, outerLine), problem);
    }
    static std::string LineNote(int line, int outerLine) {
        // The note is dropped when the line is unknown or repeats the one already given for the
        // phone or step, as happens for a key missing from the step object itself.
        return line > 0 && line != outerLine ? fmt::format(" (line {})", line) : std::string();
    }
    // Gives null for a null, a non-object or a missing key, so lookups chain through a malformed
    // document without checks in between.
    static const Json* Member(const Json* object, const char* key) {
        if (object == nullptr || !object->is_object()) {
            return nullptr;
        }
        auto found = object->find(key);
        return found == object->end() ? nullptr : &*found;
    }
    static const Json* Item(const Json* array, size_t index) {
        return array != nullptr && array->is_array() && index < array->size() ? &(*array)[index]
                                                                               : nullptr;
    }

    std::string _source;
    const Json* _root;
    std::map<std::string, int> _lines;
};

// Reads one text once: Read fills the line map and hands it away when the walk ends in an error.
// The text is held as a view and must stay alive until Read returns.
class ScenarioReader {
public:
    explicit ScenarioReader(std::string_view text) : _text(text) {}

    Scenario Read(const std::string& source) {
        Json root;
        try {
            root = JsonReader::Parse(_text, MaxDepth, engine::RepeatedKeys::Refuse);
        } catch (const JsonReadError& error) {
            if (error.Path().empty()) {
                throw ScenarioError("scenario " + source + ": " + error.Problem(), 0);
            }
            // A repeated key: the text is JSON, so read once more as the JSON library does to
            // name the phone and step it stands in.
            Json lenient;
            // If this fails as well, lenient stays null and the lookups fall back to default phone
            // names and "?" for the action.
            try {
                lenient = JsonReader::Parse(_text, MaxDepth);
            } catch (const JsonReadError&) {
            }
            throw ErrorNaming(source, &lenient, JsonValueLines(_text)).Describe(error);
        }
        // Must come before ReadRoot, which copies lines into phones and steps. The document is
        // declared outside the try blocks because the handler below still looks into it.
        _lines = JsonValueLines(_text);
        try {
            return ReadRoot(JsonReader(root));
        } catch (const JsonReadError& error) {
            throw ErrorNaming(source, &root, std::move(_lines)).Describe(error);
        }
    }

private:
    [[nodiscard]] int LineOf(const std::string& path) const {
        // Unlike the lookup for errors, this wants the exact path and gives 0 when the scan has no
        // entry for it.
        auto found = _lines.find(path);
        return found == _lines.end() ? 0 : found->second;
    }

    Scenario ReadRoot(const JsonReader& root) {
        // Unknown keys are refused here and in the phones and steps below, so a misspelt optional
        // key cannot pass for a missing one.
        root.RequireOnlyKeys({"name", "room", "screen", "waitLimitSeconds", "phones"});
        Scenario scenario;
        scenario.Name = root.String("name", "");
        const JsonReader room = root.Get("room");
        scenario.Room = room.String();
        if (scenario.Room.empty()) {
            room.Fail("must name a room");
        }
        if (auto screen = root.Find("screen")) {
            screen->RequireArray(2, 2);
            scenario.ScreenWidth = screen->At(0).Int(64, 8192);
            scenario.ScreenHeight = screen->At(1).Int(64, 8192);
        }
        if (auto limit = root.Find("waitLimitSeconds")) {
            scenario.WaitLimitSeconds = limit->Float(0.1f, SecondsLimit);
        }
        const JsonReader phones = root.Get("phones");
        phones.RequireArray(1, MaxPhones);
        for (size_t i = 0; i < phones.Size(); ++i) {
            scenario.Phones.push_back(ReadPhone(phones.At(i), i));
            // Names become folders and files, so two phones may not share one. Default names take
            // part too: if the first phone is named "B" and the second has no name, the second
            // becomes "B" and is refused.
            for (size_t j = 0; j < i; ++j) {
                if (scenario.Phones[j].Name == scenario.Phones[i].Name) {
                    phones.At(i).Fail(fmt::format("another phone is named \"{}\"",
                                                  scenario.Phones[i].Name));
                }
            }
        }
        return scenario;
    }

    ScenarioPhone ReadPhone(const JsonReader& value, size_t index) {
        value.RequireOnlyKeys({"name", "start", "safeInsets", "device", "scannedBefore",
                               "projectConfiguration", "resolveError", "steps"});
        ScenarioPhone phone;
        phone.Line = LineOf(value.Path());
        phone.Name = DefaultPhoneName(index);
        if (auto name = value.Find("name")) {
            phone.Name = name->String();
            if (!PlainName(phone.Name, ErrorNaming::MaxNameSize)) {
                name->Fail("must be a name of 1 to 32 letters, digits, '-' or '_' (it names the "
                           "phone's folder and files)");
            }
        }
        const JsonReader start = value.Get("start");
        // A string is taken as a viewpoint's name and is not looked up here; a value of another
        // type must be a pose.
        if (start.Value().is_string()) {
            phone.StartViewpoint = start.String();
        } else {
            phone.StartPose = ReadPose(start);
        }
        if (auto insets = value.Find("safeInsets")) {
            const std::array<float, 4> v = Numbers<4>(*insets, 0.0f, PixelLimit);
            phone.SafeInsets = engine::Vector4(v[0], v[1], v[2], v[3]);
        }
        if (auto device = value.Find("device")) {
            if (!device->Value().is_object()) {
                device->Expected("an object (a device script)");
            }
            // Just the outer shape has been checked; what the script says is not examined here.
            phone.DeviceScript = device->Value();
        }
        phone.ScannedBefore = value.Bool("scannedBefore", false);
        if (auto configuration = value.Find("projectConfiguration")) {
            // The switches are listed by index, so a fifth entry in the array must be added here
            // too or it would be refused as unknown.
            configuration->RequireOnlyKeys({ConfigurationSwitches[0], ConfigurationSwitches[1],
                                            ConfigurationSwitches[2], ConfigurationSwitches[3]});
            for (std::string_view key : ConfigurationSwitches) {
                // Switches left out get no entry, which keeps them apart from ones set to false.
                if (auto member = configuration->Find(key)) {
                    phone.ProjectConfiguration[std::string(key)] = member->Bool();
                }
            }
        }
        if (auto error = value.Find("resolveError")) {
            // A resolve a few metres off is no longer a phone finding the trelk at all.
            phone.ResolveError = Vec3(*error, 10.0f);
        }
        if (auto steps = value.Find("steps")) {
            steps->RequireArray(0, MaxSteps);
            for (size_t i = 0; i < steps->Size(); ++i) {
                phone.Steps.push_back(ReadStep(steps->At(i), phone.Name, i));
            }
        }
        return phone;
    }

    // An array of N numbers, each within [low, high].
    template <size_t N>
    static std::array<float, N> Numbers(const JsonReader& value, float low, float high) {
        // The length is settled first, so that each index read below exists.
        value.RequireArray(N, N);
        std::array<float, N> numbers{};
        for (size_t i = 0; i < N; ++i) {
            numbers[i] = value.At(i).Float(low, high);
        }
        return numbers;
    }
    static engine::Vector3 Vec3(const JsonReader& value, float limit) {
        const auto v = Numbers<3>(value, -limit, limit);
        return {v[0], v[1], v[2]};
    }
    static engine::Vector2 Point(const JsonReader& value) {
        // Negative and off-screen points are accepted, up to the limit on either side; the screen
        // size is not consulted.
        const auto v = Numbers<2>(value, -PixelLimit, PixelLimit);
        return {v[0], v[1]};
    }

    static platform::Pose ReadPose(const JsonReader& value) {
        value.RequireOnlyKeys({"position", "lookAt", "euler", "rotation"});
        const engine::Vector3 at = Vec3(value.Get("position"), RoomLimit);
        if (auto target = value.Find("lookAt")) {
            if (value.Has("euler") || value.Has("rotation")) {
                target->Fail("takes no \"euler\" or \"rotation\" beside it");
            }
            const engine::Vector3 look = Vec3(*target, RoomLimit);
            // Points less than 0.001 apart give no usable direction to look in.
            if (engine::Vector3::Distance(look, at) < 1e-3f) {
                target->Fail("must lie away from \"position\"");
            }
            return platform::CameraPath::LookAt(at, look);
        }
        return {at, Rotation(value)};
    }

    // "rotation" [x, y, z, w] (normalised; not all zero) or "euler" degrees; identity when
    // neither is there.
    static engine::Quaternion Rotation(const JsonReader& pose) {
        const auto euler = pose.Find("euler");
        const auto rotation = pose.Find("rotation");
        if (euler && rotation) {
            rotation->Fail("give \"rotation\" or \"euler\", not both");
        }
        if (euler) {
            return engine::Quaternion::Euler(Vec3(*euler, 100000.0f));
        }
        if (!rotation) {
            return engine::Quaternion::Identity();
        }
        const auto q = Numbers<4>(*rotation, -1.0e6f, 1.0e6f);
        // Scaling to unit length lets a file give rounded or unscaled numbers: [0, 0, 0, 2] has
        // length 2 and becomes [0, 0, 0, 1]. A length below 1e-6 is refused before the division.
        const double length = std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] +
                                        double(q[2]) * q[2] + double(q[3]) * q[3]);
        if (length < 1e-6) {
            rotation->Fail("must not be all zero");
        }
        return {static_cast<float>(q[0] / length), static_cast<float>(q[1] / length),
                static_cast<float>(q[2] / length), static_cast<float>(q[3] / length)};
    }

    static float Seconds(const JsonReader& body, float fallback) {
        const auto seconds = body.Find("seconds");
        return seconds ? seconds->Float(0.0f, SecondsLimit) : fallback;
    }
    static std::optional<float> Within(const JsonReader& body) {
        // Empty when the key is absent, which a step can tell apart from an explicit 0.
        const auto within = body.Find("within");
        return within ? std::optional<float>(within->Float(0.0f, SecondsLimit)) : std::nullopt;
    }

    // Finds the action first, then reads its body in the branch for it. Each branch names the keys
    // allowed beside the action, so a step with "tap" and "argument" is refused, because
    // "argument" goes with "host" alone.
    ScenarioStep ReadStep(const JsonReader& value, const std::string& phoneName, size_t index) {
        ScenarioStep step;
        step.Line = LineOf(value.Path());
        if (!value.Value().is_object()) {
            value.Fail("a step must be an object with one action");
        }
        std::vector<std::string> actions;
        // The action keys are all gathered instead of stopping at the first, so the message can
        // list the ones that clash.
        for (const auto& [key, member] : value.Value().items()) {
            (void)member;
            if (OneOf(Actions, key)) {
                actions.push_back(key);
            }
        }
        if (actions.size() != 1) {
            value.Fail(actions.empty() ? fmt::format("no action; a step takes one of {}",
                                                     Listed(Actions))
                                       : fmt::format("more than one action ({})",
                                                     fmt::join(actions, ", ")));
        }
        step.Action = actions.front();
        // Built once, in the wording the reader's own errors use, so that later messages about the
        // step can carry it.
        step.Where = StepWhere(phoneName, index, step.Action, step.Line);
        const JsonReader body = value.Get(step.Action);

        if (step.Action == "host") {
            step.Kind = StepKind::Host;
            value.RequireOnlyKeys({"host", "argument"});
            step.Method = body.String();
            if (!OneOf(HostMessages, step.Method)) {
                body.Fail(fmt::format("must be one of {}", Listed(HostMessages)));
            }
            if (auto argument = value.Find("argument")) {
                if (step.Method == "SetFirebaseToken") {
                    argument->Fail("SetFirebaseToken sends the run's token; it takes no argument");
                }
                step.Argument = argument->String();
            }
            // The word is just flagged here, because no upload has happened yet when the file is
            // read.
            step.ArgumentIsUpload = step.Argument == "@uploaded";
        } else if (step.Action == "wait") {
            step.Kind = StepKind::Wait;
            value.RequireOnlyKeys({"wait"});
            ReadWait(body, step);
        } else if (step.Action == "hold") {
            step.Kind = StepKind::Hold;
            value.RequireOnlyKeys({"hold"});
            step.Seconds = body.Float(0.0f, SecondsLimit);
        } else if (step.Action == "camera") {
            step.Kind = StepKind::Camera;
            value.RequireOnlyKeys({"camera"});
            body.RequireObject();
            // Three forms, tried in this order: a viewpoint, a path, else a pose. Each form
            // refuses the keys of the others, so a mixture fails.
            if (auto viewpoint = body.Find("viewpoint")) {
                body.RequireOnlyKeys({"viewpoint"});
                step.Viewpoint = viewpoint->String();
                if (step.Viewpoint.empty()) {
                    viewpoint->Fail("must name a viewpoint of the room");
                }
            } else if (auto path = body.Find("path")) {
                body.RequireOnlyKeys({"path"});
                try {
                    // The parser takes text, so the element is written back out as JSON. Its error
                    // becomes a refusal at this path and thereby gains the phone, step and line.
                    step.Path = platform::ParseCameraPath(path->Value().dump(), "path");
                } catch (const platform::CameraPathError& error) {
                    path->Fail(error.what());
                }
                if (step.Path->Empty()) {
                    path->Fail("the camera path has no keys");
                }
            } else {
                step.Pose = ReadPose(body);
            }
        } else if (step.Action == "tap") {
            step.Kind = StepKind::Tap;
            value.RequireOnlyKeys({"tap"});
            step.At = Point(body);
        } else if (step.Action == "drag") {
            step.Kind = StepKind::Drag;
            value.RequireOnlyKeys({"drag"});
            body.RequireOnlyKeys({"from", "to", "seconds"});
            step.At = Point(body.Get("from"));
            step.To = Point(body.Get("to"));
            step.Seconds = Seconds(body, 0.5f);
        } else if (step.Action == "pinch") {
            step.Kind = StepKind::Pinch;
            value.RequireOnlyKeys({"pinch"});
            body.RequireOnlyKeys({"center", "from", "to", "seconds"});
            step.At = Point(body.Get("center"));
            // Both distances are at least 1 pixel, so neither end of the pinch can be zero.
            step.From = body.Get("from").Float(1.0f, PixelLimit);
            step.Until = body.Get("to").Float(1.0f, PixelLimit);
            step.Seconds = Seconds(body, 0.5f);
        } else if (step.Action == "twist") {
            step.Kind = StepKind::Twist;
            value.RequireOnlyKeys({"twist"});
            body.RequireOnlyKeys({"center", "radius", "degrees", "seconds"});
            step.At = Point(body.Get("center"));
            step.Radius = body.Get("radius").Float(1.0f, PixelLimit);
            // The sign is kept, and the range allows two full turns either way.
            step.Degrees = body.Get("degrees").Float(-720.0f, 720.0f);
            step.Seconds = Seconds(body, 0.5f);
        } else if (step.Action == "press") {
            step.Kind = StepKind::Press;
            value.RequireOnlyKeys({"press"});
            body.RequireOnlyKeys({"view", "button", "within"});
            step.View = NonEmpty(body.Get("view"));
            step.Control = NonEmpty(body.Get("button"));
            step.Within = Within(body);
        } else if (step.Action == "type") {
            step.Kind = StepKind::Type;
            value.RequireOnlyKeys({"type"});
            body.RequireOnlyKeys({"view", "field", "text", "submit", "within"});
            step.View = NonEmpty(body.Get("view"));
            step.Control = NonEmpty(body.Get("field"));
            step.Text = body.Get("text").String();
            // There is no default: a step that leaves "submit" out is refused.
            step.Submit = body.Get("submit").Bool();
            step.Within = Within(body);
        } else if (step.Action == "device") {
            step.Kind = StepKind::Device;
            value.RequireOnlyKeys({"device"});
            if (!body.Value().is_object()) {
                body.Expected("an object (a device script)");
            }
            step.Script = body.Value();
        } else if (step.Action == "screenshot") {
            step.Kind = StepKind::Screenshot;
            value.RequireOnlyKeys({"screenshot"});
            step.Shot = body.String();
            if (!PlainName(step.Shot, 64)) {
                body.Fail("must be a name of 1 to 64 letters, digits, '-' or '_' (it becomes a "
                          "file name)");
            }
        } else if (step.Action == "phase") {
            step.Kind = StepKind::Phase;
            value.RequireOnlyKeys({"phase"});
            step.Name = body.String();
            // The size is in bytes, so a letter outside ASCII counts for two or more in UTF-8.
            if (step.Name.empty() || step.Name.size() > 80) {
                body.Fail("must be a name of 1 to 80 bytes");
            }
        } else if (step.Action == "fire") {
            step.Kind = StepKind::Fire;
            value.RequireOnlyKeys({"fire"});
            step.Name = body.String();
            const auto& names = FireableSignalNames();
            // The search relies on the sorted order SortedSignalNames gives its list.
            if (!std::binary_search(names.begin(), names.end(), step.Name)) {
                body.Fail("must name a signal of the module's catalogue that carries nothing");
            }
        } else {
            // Reached by lifecycle alone, as the branches above cover the other 14 actions.
            step.Kind = StepKind::Lifecycle;
            value.RequireOnlyKeys({"lifecycle"});
            step.Moment = body.String();
            if (!OneOf(Moments, step.Moment)) {
                body.Fail(fmt::format("must be one of {}", Listed(Moments)));
            }
        }
        return step;
    }

    static std::string NonEmpty(const JsonReader& value) {
        std::string text = value.String();
        if (text.empty()) {
            value.Fail("must not be empty");
        }
        return text;
    }

    static void ReadWait(const JsonReader& body, ScenarioStep& step) {
        body.RequireOnlyKeys({"signal", "scene", "hostCall", "view", "planes", "upload", "log",
                              "within"});
        step.Within = Within(body);
        std::vector<std::string_view> given;
        // Counting first refuses an empty wait as well as one with two conditions, such as "scene"
        // and "view" together; "within" is a limit and does not count.
        for (std::string_view condition : Conditions) {
            if (body.Value().contains(condition)) {
                given.push_back(condition);
            }
        }
        if (given.size() != 1) {
            body.Fail(fmt::format("a wait takes exactly one condition: {}", Listed(Conditions)));
        }
        const JsonReader condition = body.Get(given.front());
        if (given.front() == "signal") {
            step.Wait = WaitKind::Signal;
            step.Name = condition.String();
            // A wait may name any signal of the catalogue, with or without data, while fire is
            // held to the empty ones.
            const auto& names = CatalogueSignalNames();
            if (!std::binary_search(names.begin(), names.end(), step.Name)) {
                condition.Fail(fmt::format("\"{}\" is not a signal of the module's catalogue",
                                           step.Name));
            }
        } else if (given.front() == "scene") {
            step.Wait = WaitKind::Scene;
            step.Name = NonEmpty(condition);
        } else if (given.front() == "hostCall") {
            step.Wait = WaitKind::HostCall;
            step.Name = condition.String();
            if (!OneOf(HostMethods, step.Name)) {
                condition.Fail(fmt::format("must be one of {}", Listed(HostMethods)));
            }
        } else if (given.front() == "view") {
            step.Wait = WaitKind::View;
            step.Name = NonEmpty(condition);
        } else if (given.front() == "planes") {
            step.Wait = WaitKind::Planes;
            step.Count = condition.Int(1, 100);
        } else if (given.front() == "upload") {
            step.Wait = WaitKind::Upload;
            // The value false is refused rather than read as no condition.
            if (!condition.Bool()) {
                condition.Fail("can only be true");
            }
        } else {
            step.Wait = WaitKind::Log;
            step.Name = NonEmpty(condition);
        }
    }

    std::string_view _text;
    // Filled by Read before the walk starts; keyed by the same paths the reader gives.
    std::map<std::string, int> _lines;
};

}  // namespace

// A line of 0 means that no line is known.
ScenarioError::ScenarioError(const std::string& message, int line)
    : std::runtime_error(message), _line(line) {}

Scenario ReadScenario(std::string_view text, const std::string& source) {
    return ScenarioReader(text).Read(source);
}

void ResizeScreen(Scenario& scenario, int width, int height) {
    // Both factors come from the old size, so they are computed before the size fields change.
    // Going from 1000 x 2000 to 500 x 1000 gives 0.5 for both and moves a tap at (200, 400) to
    // (100, 200).
    const float sx = static_cast<float>(width) / static_cast<float>(scenario.ScreenWidth);
    const float sy = static_cast<float>(height) / static_cast<float>(scenario.ScreenHeight);
    const auto scale = [&](engine::Vector2& point) {
        point = {point.x * sx, point.y * sy};
    };
    for (ScenarioPhone& phone : scenario.Phones) {
        if (phone.SafeInsets) {
            engine::Vector4& insets = *phone.SafeInsets;
            // The x and z insets follow the width, y and w the height.
            insets = {insets.x * sx, insets.y * sy, insets.z * sx, insets.w * sy};
        }
        // Done for each step whatever its kind. Camera poses and paths are left alone, since they
        // are given in the room and not in pixels.
        for (ScenarioStep& step : phone.Steps) {
            scale(step.At);
            scale(step.To);
            // Pinch distances and the twist radius have no axis of their own; they follow the
            // width, even when the aspect ratio changes.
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
    // Run against the collector, the installer yields names and sets up no signals; sorting then
    // makes the callers' binary_search valid.
    SignalsInstaller::Install(collector);
    std::sort(collector.names.begin(), collector.names.end());
    return collector.names;
}

}  // namespace

const std::vector<std::string>& CatalogueSignalNames() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid. C++ runs this initialisation once even when several threads arrive together.
    static const std::vector<std::string> names = SortedSignalNames(false);
    return names;
}

const std::vector<std::string>& FireableSignalNames() {
    // A separate list from the full catalogue, so a signal that carries data can be waited for but
    // not fired.
    static const std::vector<std::string> names = SortedSignalNames(true);
    return names;
}

}  // namespace trelk::sim
