#include "platform/device/DesktopDeviceScript.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace {

using Json = nlohmann::json;

[[noreturn]] void Fail(const std::string& key, const std::string& expected) {
    throw DeviceScriptError("device script: \"" + key + "\" must be " + expected);
}

const Json& Object(const Json& parent, const char* key, const std::string& path) {
    const Json& value = parent.at(key);
    if (!value.is_object()) {
        Fail(path, "an object");
    }
    return value;
}

std::string Text(const Json& value, const std::string& path) {
    if (!value.is_string()) {
        Fail(path, "a string");
    }
    return value.get<std::string>();
}

double Number(const Json& value, const std::string& path) {
    if (!value.is_number()) {
        Fail(path, "a number");
    }
    return value.get<double>();
}

PermissionStatus ParsePermission(const Json& value, const std::string& path) {
    const std::string text = Text(value, path);
    if (text == "granted") {
        return PermissionStatus::Granted;
    }
    if (text == "denied") {
        return PermissionStatus::Denied;
    }
    if (text == "shouldAsk") {
        return PermissionStatus::ShouldAsk;
    }
    Fail(path, "\"granted\", \"denied\" or \"shouldAsk\"");
}

LocationServiceStatus ParseStatus(const Json& value, const std::string& path) {
    const std::string text = Text(value, path);
    if (text == "running") {
        return LocationServiceStatus::Running;
    }
    if (text == "failed") {
        return LocationServiceStatus::Failed;
    }
    if (text == "initializing") {
        return LocationServiceStatus::Initializing;
    }
    if (text == "stopped") {
        return LocationServiceStatus::Stopped;
    }
    Fail(path, "\"running\", \"failed\", \"initializing\" or \"stopped\"");
}

}  // namespace

void ApplyDeviceScript(DesktopDevice& device, const Json& script,
                       const std::filesystem::path& baseFolder) {
    if (!script.is_object()) {
        Fail("device", "an object");
    }
    static const std::vector<std::string> known = {"permissions", "promptAnswers", "picks",
                                                   "saveError",   "shareAnswer",   "location"};
    for (const auto& [key, value] : script.items()) {
        if (std::find(known.begin(), known.end(), key) == known.end()) {
            throw DeviceScriptError("device script: unknown key \"" + key + "\"");
        }
    }
    // Everything is read first, then applied, so that a bad script changes nothing.
    std::vector<std::function<void()>> steps;
    for (const char* table : {"permissions", "promptAnswers"}) {
        if (!script.contains(table)) {
            continue;
        }
        const bool prompt = std::string(table) == "promptAnswers";
        for (const auto& item : Object(script, table, table).items()) {
            const std::string name = item.key();
            const PermissionStatus status =
                ParsePermission(item.value(), std::string(table) + "." + name);
            steps.emplace_back([&device, name, status, prompt] {
                if (prompt) {
                    device.Permissions().SetPromptAnswer(name, status);
                } else {
                    device.Permissions().SetStatus(name, status);
                }
            });
        }
    }
    if (script.contains("picks")) {
        const Json& picks = script.at("picks");
        if (!picks.is_array()) {
            Fail("picks", "a list of paths and nulls");
        }
        for (std::size_t i = 0; i < picks.size(); ++i) {
            std::optional<std::filesystem::path> pick;
            if (!picks[i].is_null()) {
                std::filesystem::path path = Text(picks[i], "picks[" + std::to_string(i) + "]");
                pick = path.is_relative() && !baseFolder.empty() ? baseFolder / path : path;
            }
            steps.emplace_back([&device, pick] { device.Gallery().QueuePick(pick); });
        }
    }
    if (script.contains("saveError")) {
        const std::string error = Text(script.at("saveError"), "saveError");
        steps.emplace_back([&device, error] { device.Gallery().SetSaveError(error); });
    }
    if (script.contains("shareAnswer")) {
        const std::string text = Text(script.at("shareAnswer"), "shareAnswer");
        ShareResult answer = ShareResult::Shared;
        if (text == "notShared") {
            answer = ShareResult::NotShared;
        } else if (text == "unknown") {
            answer = ShareResult::Unknown;
        } else if (text != "shared") {
            Fail("shareAnswer", "\"shared\", \"notShared\" or \"unknown\"");
        }
        steps.emplace_back([&device, answer] { device.ShareSheet().SetAnswer(answer); });
    }
    if (script.contains("location")) {
        const Json& location = Object(script, "location", "location");
        if (location.contains("switch")) {
            if (!location.at("switch").is_boolean()) {
                Fail("location.switch", "true or false");
            }
            const bool on = location.at("switch").get<bool>();
            steps.emplace_back([&device, on] { device.Location().SetLocationSwitch(on); });
        }
        if (location.contains("start")) {
            const Json& start = Object(location, "start", "location.start");
            LocationStartScript startScript;
            if (start.contains("outcome")) {
                startScript.Outcome = ParseStatus(start.at("outcome"), "location.start.outcome");
            }
            if (start.contains("seconds")) {
                startScript.Seconds = Number(start.at("seconds"), "location.start.seconds");
                if (!(startScript.Seconds >= 0.0)) {
                    Fail("location.start.seconds", "a number of seconds, 0 or more");
                }
            }
            steps.emplace_back(
                [&device, startScript] { device.Location().SetStartScript(startScript); });
        }
        if (location.contains("status")) {
            const LocationServiceStatus status =
                ParseStatus(location.at("status"), "location.status");
            steps.emplace_back([&device, status] { device.Location().ForceStatus(status); });
        }
        if (location.contains("reading")) {
            const Json& reading = Object(location, "reading", "location.reading");
            LocationReading value;
            auto field = [&reading](const char* name, double fallback) {
                return reading.contains(name)
                           ? Number(reading.at(name), std::string("location.reading.") + name)
                           : fallback;
            };
            value.Latitude = field("latitude", 0.0);
            value.Longitude = field("longitude", 0.0);
            value.Altitude = field("altitude", 0.0);
            value.HorizontalAccuracy = static_cast<float>(field("horizontalAccuracy", 0.0));
            value.Timestamp = field("timestamp", 0.0);
            if (value.Latitude < -90.0 || value.Latitude > 90.0 || value.Longitude < -180.0 ||
                value.Longitude > 180.0) {
                Fail("location.reading",
                     "a latitude within [-90, 90] and a longitude within [-180, 180]");
            }
            steps.emplace_back([&device, value] { device.Location().SetReading(value); });
        }
    }
    for (const auto& step : steps) {
        step();
    }
}

Json DeviceRecordJson(const DeviceRecord& record) {
    Json actions = Json::array();
    for (const DeviceAction& action : record.Actions()) {
        actions.push_back({{"frame", action.Frame},
                           {"service", action.Service},
                           {"action", action.Action},
                           {"subject", action.Subject},
                           {"outcome", action.Outcome}});
    }
    return actions;
}

}  // namespace platform
