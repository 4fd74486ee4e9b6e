/*
 * Converts cloud anchor requests and answers between structs and JSON text, in both directions.
 * The public readers run inside ReadBody, and the helpers for ids, poses and viewpoints refuse a
 * value by throwing through it. The writers build a JSON value and end in Dump; they check
 * nothing, so ranges and shapes are enforced on reading only. Apart from the envelope's, the
 * readers reject unknown keys, so a key added to a writer must be added to its reader too.
 */
#include "platform/anchors/CloudAnchorProtocol.h"

#include "engine/base/JsonReader.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <cmath>
#include <string>

namespace platform::CloudAnchorProtocol {

namespace {

using Json = nlohmann::json;
using engine::JsonReader;

// Reads one body with `read`; every refusal becomes a ProtocolError with the reader's words
// ("anchor.rotation: expected a unit quaternion [x, y, z, w], got [0,0,0,2]").
template <typename Read>
auto ReadBody(std::string_view text, Read read) {
    try {
        // Empty text counts as {}, so an empty poll body reads as a poll with nothing new, while a
        // reader with required keys still refuses it.
        const Json body = text.empty() ? Json::object() : JsonReader::Parse(text);
        const JsonReader root(body);
        root.RequireObject();
        return read(root);
    } catch (const engine::JsonReadError& error) {
        throw ProtocolError(error.what());
    }
}

std::string ReadId(const JsonReader& value) {
    std::string id = value.String();
    if (!IsValidId(id)) {
        value.Refuse(fmt::format("an id of 1 to {} letters, digits, '_' or '-'", MaxIdLength));
    }
    return id;
}

WirePose ReadPose(const JsonReader& value) {
    value.RequireOnlyKeys({"position", "rotation"});
    const JsonReader position = value.Get("position");
    const JsonReader rotation = value.Get("rotation");
    position.RequireArray(3, 3);
    double p[3];
    for (std::size_t i = 0; i < 3; ++i) {
        // The range applies to each axis by itself, not to the distance from the origin.
        p[i] = position.At(i).Number(-MaxCoordinate, MaxCoordinate);
    }
    rotation.RequireArray(4, 4);
    double q[4];
    for (std::size_t i = 0; i < 4; ++i) {
        q[i] = rotation.At(i).Number();
    }
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // [0, 0, 0, 2] has norm 2, which is off by 1 and refused; [0, 0, 0, 1.0005] is off by 0.0005,
    // so it passes and is scaled to length 1 below.
    if (std::abs(norm - 1.0) > 1e-3) {
        rotation.Refuse("a unit quaternion [x, y, z, w]");
    }
    WirePose pose;
    pose.Position = engine::Vector3(static_cast<float>(p[0]), static_cast<float>(p[1]),
                                    static_cast<float>(p[2]));
    // The division is done in double; normalizing again after the narrowing removes the small
    // length error that rounding to float can bring back.
    pose.Rotation = engine::Quaternion::Normalize(
        engine::Quaternion(static_cast<float>(q[0] / norm), static_cast<float>(q[1] / norm),
                           static_cast<float>(q[2] / norm), static_cast<float>(q[3] / norm)));
    return pose;
}

std::vector<WirePose> ReadViewpoints(const JsonReader& value) {
    // The count is checked before the reserve, so a body cannot make it ask for more than
    // MaxViewpoints entries.
    value.RequireArray(0, MaxViewpoints);
    std::vector<WirePose> viewpoints;
    viewpoints.reserve(value.Size());
    for (const JsonReader& item : value.Items()) {
        viewpoints.push_back(ReadPose(item));
    }
    return viewpoints;
}

Json PoseJson(const WirePose& pose) {
    // The JSON library reads a braced list as an object when its items are all pairs that start
    // with a string. The inner lists hold numbers, so they become arrays.
    return Json{{"position", {pose.Position.x, pose.Position.y, pose.Position.z}},
                {"rotation", {pose.Rotation.x, pose.Rotation.y, pose.Rotation.z, pose.Rotation.w}}};
}

Json ViewpointsJson(const std::vector<WirePose>& viewpoints) {
    // Starts as an array so that no viewpoints gives [] and not null, which RequireArray would
    // refuse.
    Json array = Json::array();
    for (const WirePose& pose : viewpoints) {
        array.push_back(PoseJson(pose));
    }
    return array;
}

std::string Dump(const Json& value) {
    // The -1 gives compact output on one line. Bytes that are not valid UTF-8 become the
    // replacement character, where the library's default handler would throw.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

bool IsValidId(std::string_view id) {
    if (id.empty() || id.size() > MaxIdLength) {
        return false;
    }
    for (const char c : id) {
        // Plain ASCII ranges keep the answer independent of the locale and refuse the bytes of
        // accented letters.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Every key is written, even when there are no viewpoints, because ReadHostRequest requires them
// all.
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
    // Starts as an object so that a poll with nothing to report is {} and not null, which ReadBody
    // would refuse.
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
    // An empty id is left out, since ReadId refuses an empty string.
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
    // Zero means no hang and is left out, because ReadFaultRequest takes only values above 0.
    if (request.HangSeconds > 0.0) {
        body["hangSeconds"] = request.HangSeconds;
    }
    return Dump(body);
}

// Unknown keys are let through here, unlike in the other readers, and only "code" is required.
Envelope ReadEnvelope(std::string_view json) {
    return ReadBody(json, [](const JsonReader& body) {
        Envelope envelope;
        envelope.Code = body.Get("code").Int();
        // The message is only shown; an answer without a readable one still counts.
        if (const auto message = body.Find("msg"); message && message->Value().is_string()) {
            envelope.Message = message->String();
        }
        if (body.Value().contains("data")) {
            // Turned back into text so that the caller can pass it to the reader for the expected
            // answer, such as ReadOperationAnswer. An explicit null gives "null", the same as a
            // missing key.
            envelope.DataJson = Dump(body.Get("data").Value());
        }
        return envelope;
    });
}

HostRequest ReadHostRequest(std::string_view json) {
    return ReadBody(json, [](const JsonReader& body) {
        body.RequireOnlyKeys({"worldId", "lifetimeDays", "anchor", "sessionOrigin", "viewpoints"});
        HostRequest request;
        request.WorldId = body.Get("worldId").String();
        request.LifetimeDays = body.Get("lifetimeDays").Int(MinLifetimeDays, MaxLifetimeDays);
        request.Anchor = ReadPose(body.Get("anchor"));
        request.SessionOrigin = ReadPose(body.Get("sessionOrigin"));
        request.Viewpoints = ReadViewpoints(body.Get("viewpoints"));
        return request;
    });
}

ResolveRequest ReadResolveRequest(std::string_view json) {
    return ReadBody(json, [](const JsonReader& body) {
        body.RequireOnlyKeys({"cloudAnchorId", "worldId", "sessionOrigin", "viewpoints"});
        ResolveRequest request;
        request.CloudAnchorId = ReadId(body.Get("cloudAnchorId"));
        // The world id is not held to the id rules that ReadId applies to the anchor id above.
        request.WorldId = body.Get("worldId").String();
        request.SessionOrigin = ReadPose(body.Get("sessionOrigin"));
        request.Viewpoints = ReadViewpoints(body.Get("viewpoints"));
        return request;
    });
}

PollRequest ReadPollRequest(std::string_view json) {
    return ReadBody(json, [](const JsonReader& body) {
        body.RequireOnlyKeys({"sessionOrigin", "viewpoints"});
        PollRequest request;
        // A missing key leaves the field at its default, no origin or an empty list, which mirrors
        // what ToJson leaves out.
        if (const auto origin = body.Find("sessionOrigin")) {
            request.SessionOrigin = ReadPose(*origin);
        }
        if (const auto viewpoints = body.Find("viewpoints")) {
            request.Viewpoints = ReadViewpoints(*viewpoints);
        }
        return request;
    });
}

OperationAnswer ReadOperationAnswer(std::string_view json) {
    return ReadBody(json, [](const JsonReader& body) {
        body.RequireOnlyKeys({"operationId", "state", "cloudAnchorId", "pose"});
        OperationAnswer answer;
        answer.OperationId = ReadId(body.Get("operationId"));
        const JsonReader state = body.Get("state");
        const std::optional<CloudAnchorState> parsed = ParseCloudAnchorState(state.String());
        if (!parsed) {
            state.Refuse("the name of a cloud anchor state");
        }
        // Reached only with a parsed state, since Refuse leaves by throwing.
        answer.State = *parsed;
        if (const auto id = body.Find("cloudAnchorId")) {
            answer.CloudAnchorId = ReadId(*id);
        }
        if (const auto pose = body.Find("pose")) {
            answer.Pose = ReadPose(*pose);
        }
        // Success must bring an id. A missing pose is accepted even then, because the answer does
        // not say whether it belongs to a hosting or a resolve. The error is thrown as a
        // JsonReadError so that ReadBody converts it like the others.
        if (answer.State == CloudAnchorState::Success && answer.CloudAnchorId.empty()) {
            throw engine::JsonReadError("cloudAnchorId", "missing (the state is Success)");
        }
        return answer;
    });
}

FaultRequest ReadFaultRequest(std::string_view json) {
    return ReadBody(json, [](const JsonReader& body) {
        body.RequireOnlyKeys({"operation", "state", "hangSeconds", "count"});
        FaultRequest request;
        // Choice gives the position in the list, so 0 stands for "host" and the order of the two
        // names matters.
        request.Operation = body.Get("operation").Choice({"host", "resolve"}) == 0 ? "host"
                                                                                   : "resolve";
        if (const auto state = body.Find("state")) {
            const std::optional<CloudAnchorState> parsed = ParseCloudAnchorState(state->String());
            // Knowing the name is not enough: a state that parses is still refused unless
            // IsFailure accepts it.
            if (!parsed || !IsFailure(*parsed)) {
                state->Refuse("the name of a failure state");
            }
            request.State = parsed;
        }
        if (const auto hang = body.Find("hangSeconds")) {
            request.HangSeconds = hang->Number();
            // 300 passes, while 0 and 300.5 are refused. HangSeconds therefore stays 0 only when
            // the key is absent, which the test after this block relies on.
            if (request.HangSeconds <= 0.0 || request.HangSeconds > MaxHangSeconds) {
                hang->Refuse(fmt::format("a number of seconds above 0 and at most {}",
                                         MaxHangSeconds));
            }
        }
        // At least one of the two must be given, and both together are accepted.
        if (!request.State && request.HangSeconds <= 0.0) {
            body.Fail("a fault needs \"state\" or \"hangSeconds\"");
        }
        // Without the key the count keeps its default of 1, so the fault is used once.
        if (const auto count = body.Find("count")) {
            request.Count = count->Int(1, 1000);
        }
        return request;
    });
}

}  // namespace platform::CloudAnchorProtocol
