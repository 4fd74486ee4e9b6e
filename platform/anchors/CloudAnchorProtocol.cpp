#include "platform/anchors/CloudAnchorProtocol.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <initializer_list>
#include <set>

namespace platform::CloudAnchorProtocol {

namespace {

using Json = nlohmann::json;

[[noreturn]] void Fail(const std::string& what, const std::string& problem) {
    throw ProtocolError("\"" + what + "\" " + problem);
}

Json Parse(std::string_view text) {
    Json value;
    try {
        value = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        // "[json.exception.parse_error.101] parse error at line 1, ..." without its tag.
        std::string detail = e.what();
        if (const size_t tagEnd = detail.find("] "); tagEnd != std::string::npos) {
            detail.erase(0, tagEnd + 2);
        }
        throw ProtocolError("the body is not JSON: " + detail);
    }
    if (!value.is_object()) {
        throw ProtocolError("the body is not a JSON object");
    }
    return value;
}

// Refuses keys outside `allowed`, so that a misspelt key is not silently ignored.
void OnlyKeys(const Json& object, const std::string& what,
              std::initializer_list<std::string_view> allowed) {
    for (const auto& [key, value] : object.items()) {
        bool known = false;
        for (const std::string_view name : allowed) {
            known = known || key == name;
        }
        if (!known) {
            throw ProtocolError("unknown key \"" + key + "\"" +
                                (what.empty() ? std::string() : " in \"" + what + "\""));
        }
    }
}

const Json& Required(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        Fail(key, "is required");
    }
    return *found;
}

std::string ReadString(const Json& object, const char* key) {
    const Json& value = Required(object, key);
    if (!value.is_string()) {
        Fail(key, "must be a text");
    }
    return value.get<std::string>();
}

std::string ReadId(const Json& object, const char* key) {
    std::string id = ReadString(object, key);
    if (!IsValidId(id)) {
        Fail(key, "is not a valid id (1 to " + std::to_string(MaxIdLength) +
                      " letters, digits, '_' or '-')");
    }
    return id;
}

double ReadNumber(const Json& value, const std::string& what) {
    if (!value.is_number()) {
        Fail(what, "must be a number");
    }
    const double number = value.get<double>();
    if (!std::isfinite(number)) {
        Fail(what, "must be a finite number");
    }
    return number;
}

int ReadWholeNumber(const Json& object, const char* key, int min, int max) {
    const Json& value = Required(object, key);
    if (!value.is_number_integer()) {
        Fail(key,
             "must be a whole number from " + std::to_string(min) + " to " + std::to_string(max));
    }
    const auto number = value.get<std::int64_t>();
    if (number < min || number > max) {
        Fail(key, "must be from " + std::to_string(min) + " to " + std::to_string(max) + ", got " +
                      std::to_string(number));
    }
    return static_cast<int>(number);
}

std::vector<double> ReadNumbers(const Json& value, const std::string& what, size_t count) {
    if (!value.is_array() || value.size() != count) {
        Fail(what, "must be an array of " + std::to_string(count) + " numbers");
    }
    std::vector<double> numbers;
    for (const Json& item : value) {
        numbers.push_back(ReadNumber(item, what));
    }
    return numbers;
}

WirePose ReadPose(const Json& value, const std::string& what) {
    if (!value.is_object()) {
        Fail(what, "must be an object with \"position\" and \"rotation\"");
    }
    OnlyKeys(value, what, {"position", "rotation"});
    const auto position = value.find("position");
    const auto rotation = value.find("rotation");
    if (position == value.end() || rotation == value.end()) {
        Fail(what, "must have \"position\" and \"rotation\"");
    }
    const std::vector<double> p = ReadNumbers(*position, what + ".position", 3);
    for (const double coordinate : p) {
        if (std::abs(coordinate) > MaxCoordinate) {
            Fail(what + ".position", "lies farther than " +
                                         std::to_string(static_cast<int>(MaxCoordinate)) +
                                         " m from the room's origin");
        }
    }
    const std::vector<double> q = ReadNumbers(*rotation, what + ".rotation", 4);
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (std::abs(norm - 1.0) > 1e-3) {
        Fail(what + ".rotation", "is not a unit quaternion [x, y, z, w]");
    }
    WirePose pose;
    pose.Position = engine::Vector3(static_cast<float>(p[0]), static_cast<float>(p[1]),
                                    static_cast<float>(p[2]));
    pose.Rotation = engine::Quaternion::Normalize(
        engine::Quaternion(static_cast<float>(q[0] / norm), static_cast<float>(q[1] / norm),
                           static_cast<float>(q[2] / norm), static_cast<float>(q[3] / norm)));
    return pose;
}

std::vector<WirePose> ReadViewpoints(const Json& object, bool required) {
    const auto found = object.find("viewpoints");
    if (found == object.end()) {
        if (required) {
            Fail("viewpoints", "is required");
        }
        return {};
    }
    if (!found->is_array()) {
        Fail("viewpoints", "must be an array of poses");
    }
    if (found->size() > MaxViewpoints) {
        Fail("viewpoints", "holds " + std::to_string(found->size()) + " poses, more than the " +
                               std::to_string(MaxViewpoints) + " a request may carry");
    }
    std::vector<WirePose> viewpoints;
    viewpoints.reserve(found->size());
    for (size_t i = 0; i < found->size(); ++i) {
        viewpoints.push_back(ReadPose((*found)[i], "viewpoints[" + std::to_string(i) + "]"));
    }
    return viewpoints;
}

Json PoseJson(const WirePose& pose) {
    return Json{{"position", {pose.Position.x, pose.Position.y, pose.Position.z}},
                {"rotation", {pose.Rotation.x, pose.Rotation.y, pose.Rotation.z, pose.Rotation.w}}};
}

Json ViewpointsJson(const std::vector<WirePose>& viewpoints) {
    Json array = Json::array();
    for (const WirePose& pose : viewpoints) {
        array.push_back(PoseJson(pose));
    }
    return array;
}

std::string Dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

bool IsValidId(std::string_view id) {
    if (id.empty() || id.size() > MaxIdLength) {
        return false;
    }
    for (const char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::string ToJson(const HostRequest& request) {
    return Dump(Json{{"worldId", request.WorldId},
                     {"lifetimeDays", request.LifetimeDays},
                     {"anchor", PoseJson(request.Anchor)},
                     {"sessionOrigin", PoseJson(request.SessionOrigin)},
                     {"viewpoints", ViewpointsJson(request.Viewpoints)}});
}

std::string ToJson(const ResolveRequest& request) {
    return Dump(Json{{"cloudAnchorId", request.CloudAnchorId},
                     {"worldId", request.WorldId},
                     {"sessionOrigin", PoseJson(request.SessionOrigin)},
                     {"viewpoints", ViewpointsJson(request.Viewpoints)}});
}

std::string ToJson(const PollRequest& request) {
    Json body = Json::object();
    if (request.SessionOrigin) {
        body["sessionOrigin"] = PoseJson(*request.SessionOrigin);
    }
    if (!request.Viewpoints.empty()) {
        body["viewpoints"] = ViewpointsJson(request.Viewpoints);
    }
    return Dump(body);
}

std::string ToJson(const OperationAnswer& answer) {
    Json body = {{"operationId", answer.OperationId}, {"state", ToString(answer.State)}};
    if (!answer.CloudAnchorId.empty()) {
        body["cloudAnchorId"] = answer.CloudAnchorId;
    }
    if (answer.Pose) {
        body["pose"] = PoseJson(*answer.Pose);
    }
    return Dump(body);
}

std::string ToJson(const FaultRequest& request) {
    Json body = {{"operation", request.Operation}, {"count", request.Count}};
    if (request.State) {
        body["state"] = ToString(*request.State);
    }
    if (request.HangSeconds > 0.0) {
        body["hangSeconds"] = request.HangSeconds;
    }
    return Dump(body);
}

Envelope ReadEnvelope(std::string_view json) {
    const Json body = Parse(json);
    Envelope envelope;
    const auto code = body.find("code");
    if (code == body.end() || !code->is_number_integer()) {
        throw ProtocolError("the answer has no \"code\"");
    }
    envelope.Code = code->get<int>();
    const auto message = body.find("msg");
    if (message != body.end() && message->is_string()) {
        envelope.Message = message->get<std::string>();
    }
    const auto data = body.find("data");
    if (data != body.end()) {
        envelope.DataJson = Dump(*data);
    }
    return envelope;
}

HostRequest ReadHostRequest(std::string_view json) {
    const Json body = Parse(json);
    OnlyKeys(body, "", {"worldId", "lifetimeDays", "anchor", "sessionOrigin", "viewpoints"});
    HostRequest request;
    request.WorldId = ReadString(body, "worldId");
    request.LifetimeDays = ReadWholeNumber(body, "lifetimeDays", MinLifetimeDays, MaxLifetimeDays);
    request.Anchor = ReadPose(Required(body, "anchor"), "anchor");
    request.SessionOrigin = ReadPose(Required(body, "sessionOrigin"), "sessionOrigin");
    request.Viewpoints = ReadViewpoints(body, true);
    return request;
}

ResolveRequest ReadResolveRequest(std::string_view json) {
    const Json body = Parse(json);
    OnlyKeys(body, "", {"cloudAnchorId", "worldId", "sessionOrigin", "viewpoints"});
    ResolveRequest request;
    request.CloudAnchorId = ReadId(body, "cloudAnchorId");
    request.WorldId = ReadString(body, "worldId");
    request.SessionOrigin = ReadPose(Required(body, "sessionOrigin"), "sessionOrigin");
    request.Viewpoints = ReadViewpoints(body, true);
    return request;
}

PollRequest ReadPollRequest(std::string_view json) {
    const Json body = json.empty() ? Json::object() : Parse(json);
    OnlyKeys(body, "", {"sessionOrigin", "viewpoints"});
    PollRequest request;
    if (const auto origin = body.find("sessionOrigin"); origin != body.end()) {
        request.SessionOrigin = ReadPose(*origin, "sessionOrigin");
    }
    request.Viewpoints = ReadViewpoints(body, false);
    return request;
}

OperationAnswer ReadOperationAnswer(std::string_view json) {
    const Json body = Parse(json);
    OnlyKeys(body, "", {"operationId", "state", "cloudAnchorId", "pose"});
    OperationAnswer answer;
    answer.OperationId = ReadId(body, "operationId");
    const std::string state = ReadString(body, "state");
    const std::optional<CloudAnchorState> parsed = ParseCloudAnchorState(state);
    if (!parsed) {
        Fail("state", "names no cloud anchor state: '" + state + "'");
    }
    answer.State = *parsed;
    if (body.contains("cloudAnchorId")) {
        answer.CloudAnchorId = ReadId(body, "cloudAnchorId");
    }
    if (const auto pose = body.find("pose"); pose != body.end()) {
        answer.Pose = ReadPose(*pose, "pose");
    }
    if (answer.State == CloudAnchorState::Success && answer.CloudAnchorId.empty()) {
        Fail("cloudAnchorId", "is required with the state Success");
    }
    return answer;
}

FaultRequest ReadFaultRequest(std::string_view json) {
    const Json body = Parse(json);
    OnlyKeys(body, "", {"operation", "state", "hangSeconds", "count"});
    FaultRequest request;
    request.Operation = ReadString(body, "operation");
    if (request.Operation != "host" && request.Operation != "resolve") {
        Fail("operation", "must be \"host\" or \"resolve\"");
    }
    if (body.contains("state")) {
        const std::string name = ReadString(body, "state");
        const std::optional<CloudAnchorState> state = ParseCloudAnchorState(name);
        if (!state || !IsFailure(*state)) {
            Fail("state", "must name a failure state, got '" + name + "'");
        }
        request.State = state;
    }
    if (const auto hang = body.find("hangSeconds"); hang != body.end()) {
        request.HangSeconds = ReadNumber(*hang, "hangSeconds");
        if (request.HangSeconds <= 0.0 || request.HangSeconds > MaxHangSeconds) {
            Fail("hangSeconds",
                 "must be above 0 and at most " + std::to_string(static_cast<int>(MaxHangSeconds)));
        }
    }
    if (!request.State && request.HangSeconds <= 0.0) {
        throw ProtocolError("a fault needs \"state\" or \"hangSeconds\"");
    }
    if (body.contains("count")) {
        request.Count = ReadWholeNumber(body, "count", 1, 1000);
    }
    return request;
}

}  // namespace platform::CloudAnchorProtocol
