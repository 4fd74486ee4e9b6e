/*
 * Turns a scenario's JSON into answers set on a simulated phone, and a phone's record back into
 * JSON. Applying takes two passes: ReadSteps reads the whole script and collects closures, then
 * ApplyDeviceScript runs them in the order they were read. A reading error therefore surfaces
 * before the device has been touched. The closures hold the device by reference and their values
 * by copy, so they must run while the device is alive.
 */
#include "platform/device/DesktopDeviceScript.h"

#include "engine/base/JsonReader.h"

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace {

using Json = nlohmann::json;
using engine::JsonReader;

// Choice gives the position of the matched word, so the array and the word list must keep the same
// order: "denied" is position 1 and yields Denied.
PermissionStatus ReadPermission(const JsonReader& value) {
    constexpr PermissionStatus Statuses[] = {PermissionStatus::Granted, PermissionStatus::Denied,
                                             PermissionStatus::ShouldAsk};
    return Statuses[value.Choice({"granted", "denied", "shouldAsk"})];
}

// Paired by position like ReadPermission. It serves both the outcome of a scripted start and a
// forced status, so "stopped" is accepted for either.
LocationServiceStatus ReadStatus(const JsonReader& value) {
    constexpr LocationServiceStatus Statuses[] = {
        LocationServiceStatus::Running, LocationServiceStatus::Failed,
        LocationServiceStatus::Initializing, LocationServiceStatus::Stopped};
    return Statuses[value.Choice({"running", "failed", "initializing", "stopped"})];
}

// Reads the script into the steps that apply it, so that a bad script changes nothing.
std::vector<std::function<void()>> ReadSteps(DesktopDevice& device, const JsonReader& script,
                                             const std::filesystem::path& baseFolder) {
    script.RequireOnlyKeys(
        {"permissions", "promptAnswers", "picks", "saveError", "shareAnswer", "location"});
    std::vector<std::function<void()>> steps;
    for (const char* table : {"permissions", "promptAnswers"}) {
        const auto answers = script.Find(table);
        if (!answers) {
            continue;
        }
        const bool prompt = std::string(table) == "promptAnswers";
        // A named copy rather than a structured binding: clang before 16 cannot capture
        // bindings in a lambda, and the fuzz targets and naming check build with clang.
        for (const auto& member : answers->Members()) {
            const std::string name = member.first;
            const PermissionStatus status = ReadPermission(member.second);
            // The name, status and table flag are locals of this loop and are gone by the time the
            // step runs, hence the copies.
            steps.emplace_back([&device, name, status, prompt] {
                if (prompt) {
                    device.Permissions().SetPromptAnswer(name, status);
                } else {
                    device.Permissions().SetStatus(name, status);
                }
            });
        }
    }
    if (const auto picks = script.Find("picks")) {
        for (const JsonReader& item : picks->Items()) {
            std::optional<std::filesystem::path> pick;
            // A null item leaves the optional empty but still queues a step, because a cancelled
            // picker is an answer of its own.
            if (!item.IsNull()) {
                // Tested before String() so that the error can offer both accepted forms, a path
                // or null.
                if (!item.Value().is_string()) {
                    item.Expected("a path or null");
                }
                std::filesystem::path path = item.String();
                // With base folder "/runs/a", "photos/beach.jpg" becomes
                // "/runs/a/photos/beach.jpg". An absolute path, or any path when the base folder
                // is empty, is kept as written.
                pick = path.is_relative() && !baseFolder.empty() ? baseFolder / path : path;
            }
            // Picks are appended, so those still queued from an earlier script are answered first.
            steps.emplace_back([&device, pick] { device.Gallery().QueuePick(pick); });
        }
    }
    if (const auto saveError = script.Find("saveError")) {
        const std::string error = saveError->String();
        steps.emplace_back([&device, error] { device.Gallery().SetSaveError(error); });
    }
    if (const auto shareAnswer = script.Find("shareAnswer")) {
        constexpr ShareResult Answers[] = {ShareResult::Shared, ShareResult::NotShared,
                                           ShareResult::Unknown};
        const ShareResult answer = Answers[shareAnswer->Choice({"shared", "notShared", "unknown"})];
        steps.emplace_back([&device, answer] { device.ShareSheet().SetAnswer(answer); });
    }
    const auto location = script.Find("location");
    if (!location) {
        return steps;
    }
    location->RequireObject();
    if (const auto on = location->Find("switch")) {
        const bool enabled = on->Bool();
        steps.emplace_back([&device, enabled] { device.Location().SetLocationSwitch(enabled); });
    }
    if (const auto start = location->Find("start")) {
        start->RequireObject();
        // Starts from the type's own defaults, not from the device's current start script, so a
        // "start" that names only "seconds" also sets the default outcome.
        LocationStartScript startScript;
        if (const auto outcome = start->Find("outcome")) {
            startScript.Outcome = ReadStatus(*outcome);
        }
        if (const auto seconds = start->Find("seconds")) {
            startScript.Seconds = seconds->Number();
            // Written as a negated comparison so that NaN is refused too; a plain "less than 0"
            // test would let it through.
            if (!(startScript.Seconds >= 0.0)) {
                seconds->Refuse("a number of seconds, 0 or more");
            }
        }
        steps.emplace_back(
            [&device, startScript] { device.Location().SetStartScript(startScript); });
    }
    if (const auto status = location->Find("status")) {
        const LocationServiceStatus forced = ReadStatus(*status);
        steps.emplace_back([&device, forced] { device.Location().ForceStatus(forced); });
    }
    if (const auto reading = location->Find("reading")) {
        reading->RequireObject();
        // A field that is absent reads as 0, so a reading replaces the whole position: giving only
        // a latitude puts the longitude at 0.
        const auto field = [&](const char* name, double min, double max) {
            const auto member = reading->Find(name);
            return member ? member->Number(min, max) : 0.0;
        };
        constexpr double Any = std::numeric_limits<double>::max();
        LocationReading value;
        value.Latitude = field("latitude", -90.0, 90.0);
        value.Longitude = field("longitude", -180.0, 180.0);
        value.Altitude = field("altitude", -Any, Any);
        value.HorizontalAccuracy = reading->Float("horizontalAccuracy", 0.0f);
        value.Timestamp = field("timestamp", -Any, Any);
        steps.emplace_back([&device, value] { device.Location().SetReading(value); });
    }
    return steps;
}

}  // namespace

void ApplyDeviceScript(DesktopDevice& device, const Json& script,
                       const std::filesystem::path& baseFolder) {
    std::vector<std::function<void()>> steps;
    try {
        // Only the reading is inside the try, so DeviceScriptError means that no step has run.
        steps = ReadSteps(device, JsonReader(script), baseFolder);
    } catch (const engine::JsonReadError& error) {
        throw DeviceScriptError(std::string("device script: ") + error.what());
    }
    for (const auto& step : steps) {
        step();
    }
}

Json DeviceRecordJson(const DeviceRecord& record) {
    // Made an array explicitly so that an empty record gives [] and not null.
    Json actions = Json::array();
    for (const DeviceAction& action : record.Actions()) {
        // Every inner pair begins with a string, which makes the JSON library build an object from
        // these braces and not a nested array.
        actions.push_back({{"frame", action.Frame},
                           {"service", action.Service},
                           {"action", action.Action},
                           {"subject", action.Subject},
                           {"outcome", action.Outcome}});
    }
    return actions;
}

}  // namespace platform
