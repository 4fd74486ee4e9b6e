#pragma once
// What the desktop cloud anchor client and the cloud anchor service of trelk-devserver say to
// each other: JSON bodies under the service's address, every answer in the devserver's envelope
// {"code", "msg", "data"} with a bearer token on every request.
//
//   POST host                    HostRequest      -> OperationAnswer
//   POST resolve                 ResolveRequest   -> OperationAnswer
//   POST operations/{id}         PollRequest      -> OperationAnswer (the operation's state now)
//   POST admin/faults            FaultRequest     -> {} (an admin's token only)
//   DELETE admin/faults                           -> {} (forgets the faults not yet used)
//
// Poses are {"position": [x, y, z], "rotation": [x, y, z, w]} in metres. Anchor poses and
// viewpoints (camera poses from which the surroundings were seen) are in the phone's session
// space; "sessionOrigin" is where that session space lies in the world's room (the simulated
// phone's ground truth). A resolved pose comes back in the resolving phone's session space.
//
// The readers are strict: unknown keys, wrong types, numbers that are not finite, positions
// farther than MaxCoordinate, rotations that are not unit quaternions (within 1e-3), more than
// MaxViewpoints viewpoints or ids that are not well formed are refused with ProtocolError naming
// the key and the problem.

#include "engine/base/math.h"
#include "platform/anchors/CloudAnchorState.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::CloudAnchorProtocol {

class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int MinLifetimeDays = 1;
inline constexpr int MaxLifetimeDays = 365;
inline constexpr size_t MaxViewpoints = 2048;
inline constexpr float MaxCoordinate = 1000.0f;
inline constexpr size_t MaxIdLength = 64;
// Seconds an injected hang may last.
inline constexpr double MaxHangSeconds = 300.0;

struct WirePose {
    engine::Vector3 Position;
    engine::Quaternion Rotation = engine::Quaternion::Identity();
};

struct HostRequest {
    std::string WorldId;
    int LifetimeDays = MaxLifetimeDays;
    WirePose Anchor;
    WirePose SessionOrigin;
    std::vector<WirePose> Viewpoints;
};

struct ResolveRequest {
    std::string CloudAnchorId;
    std::string WorldId;
    WirePose SessionOrigin;
    std::vector<WirePose> Viewpoints;
};

// A resolve's polls carry what the phone saw since its last request (and where its session
// lies now); a hosting's carry nothing.
struct PollRequest {
    std::optional<WirePose> SessionOrigin;
    std::vector<WirePose> Viewpoints;
};

struct OperationAnswer {
    std::string OperationId;
    CloudAnchorState State = CloudAnchorState::TaskInProgress;
    // Success only: the hosted or resolved id, and for a resolve the pose.
    std::string CloudAnchorId;
    std::optional<WirePose> Pose;
};

// The next host or resolve request answers with `State` (a failure state) after the usual
// delay, or first holds its answer for `HangSeconds`; `Count` requests in a row.
struct FaultRequest {
    std::string Operation;  // "host" or "resolve"
    std::optional<CloudAnchorState> State;
    double HangSeconds = 0.0;
    int Count = 1;
};

// Letters, digits, '_' and '-', 1 to MaxIdLength of them (cloud anchor and operation ids).
[[nodiscard]] bool IsValidId(std::string_view id);

[[nodiscard]] std::string ToJson(const HostRequest& request);
[[nodiscard]] std::string ToJson(const ResolveRequest& request);
[[nodiscard]] std::string ToJson(const PollRequest& request);
[[nodiscard]] std::string ToJson(const OperationAnswer& answer);
[[nodiscard]] std::string ToJson(const FaultRequest& request);

// The devserver's envelope around every answer; "data" as JSON text ("null" when absent).
struct Envelope {
    int Code = 0;
    std::string Message;
    std::string DataJson = "null";
};

// Each throws ProtocolError.
[[nodiscard]] Envelope ReadEnvelope(std::string_view json);
[[nodiscard]] HostRequest ReadHostRequest(std::string_view json);
[[nodiscard]] ResolveRequest ReadResolveRequest(std::string_view json);
[[nodiscard]] PollRequest ReadPollRequest(std::string_view json);
[[nodiscard]] OperationAnswer ReadOperationAnswer(std::string_view json);
[[nodiscard]] FaultRequest ReadFaultRequest(std::string_view json);

}  // namespace platform::CloudAnchorProtocol
