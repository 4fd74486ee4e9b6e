// Fuzzes the JSON of the cloud anchor service (what the devserver reads from phones and admins,
// and the envelope and answers the desktop client reads back): host, resolve and poll requests,
// faults, operation answers and envelopes. The first byte picks the reader (H, R, P, F, O, E in
// the seeds; any other byte by its value); the rest is the body. A reader either refuses with
// ProtocolError or gives a value within the protocol's promises (finite positions within
// MaxCoordinate, unit rotations, at most MaxViewpoints viewpoints, well-formed ids, lifetimes and
// faults in range), which its writer turns into JSON the reader takes again unchanged in size;
// the map judgement of what was read is a finite arc.

#include "apps/trelk-devserver/CloudAnchorMap.h"
#include "fuzz/FuzzSupport.h"
#include "platform/anchors/CloudAnchorProtocol.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace Protocol = platform::CloudAnchorProtocol;

enum class Mode : std::uint8_t { Host, Resolve, Poll, Fault, Answer, Envelope, Count };

Mode Pick(std::uint8_t byte) {
    switch (byte) {
        case 'H':
            return Mode::Host;
        case 'R':
            return Mode::Resolve;
        case 'P':
            return Mode::Poll;
        case 'F':
            return Mode::Fault;
        case 'O':
            return Mode::Answer;
        case 'E':
            return Mode::Envelope;
        default:
            return static_cast<Mode>(byte % static_cast<std::uint8_t>(Mode::Count));
    }
}

void CheckPose(const Protocol::WirePose& pose) {
    for (const float c : {pose.Position.x, pose.Position.y, pose.Position.z}) {
        fuzz::Check(std::isfinite(c) && std::abs(c) <= Protocol::MaxCoordinate,
                    "a position read is finite and within MaxCoordinate");
    }
    const engine::Quaternion& q = pose.Rotation;
    const float norm = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    fuzz::Check(std::abs(norm - 1.0f) < 1e-4f, "a rotation read is a unit quaternion");
}

void CheckViewpoints(const std::vector<Protocol::WirePose>& viewpoints) {
    fuzz::Check(viewpoints.size() <= Protocol::MaxViewpoints, "at most MaxViewpoints viewpoints");
    for (const auto& pose : viewpoints) {
        CheckPose(pose);
    }
}

// The map judgement of a read request: a finite arc, whatever the poses.
void Judge(const Protocol::WirePose& anchor, const std::vector<Protocol::WirePose>& viewpoints) {
    std::vector<trelk::devserver::RoomPose> room;
    for (const auto& pose : viewpoints) {
        room.push_back({pose.Position, pose.Rotation});
    }
    const float spread =
        trelk::devserver::HeadingSpreadDegrees(room, anchor.Position, trelk::devserver::MapRules{});
    fuzz::Check(std::isfinite(spread) && spread >= 0.0f && spread <= 360.0f,
                "the heading spread is an arc of the circle");
    (void)trelk::devserver::IsGoodEnoughForHosting(room, anchor.Position, {});
    (void)trelk::devserver::LooksAtAnchor(room, anchor.Position, {});
}

template <typename T, typename Read>
T Again(const T& value, Read read) {
    try {
        return read(Protocol::ToJson(value));
    } catch (const Protocol::ProtocolError& e) {
        fuzz::Violation("what a writer writes, its reader takes again", e.what());
    }
}

void Run(Mode mode, std::string_view body) {
    switch (mode) {
        case Mode::Host: {
            const Protocol::HostRequest request = Protocol::ReadHostRequest(body);
            fuzz::Check(request.LifetimeDays >= Protocol::MinLifetimeDays &&
                            request.LifetimeDays <= Protocol::MaxLifetimeDays,
                        "a lifetime read is within 1 to 365 days");
            CheckPose(request.Anchor);
            CheckPose(request.SessionOrigin);
            CheckViewpoints(request.Viewpoints);
            Judge(request.Anchor, request.Viewpoints);
            const auto again = Again(request, Protocol::ReadHostRequest);
            fuzz::Check(again.Viewpoints.size() == request.Viewpoints.size() &&
                            again.WorldId == request.WorldId,
                        "a host request reads back as written");
            break;
        }
        case Mode::Resolve: {
            const Protocol::ResolveRequest request = Protocol::ReadResolveRequest(body);
            fuzz::Check(Protocol::IsValidId(request.CloudAnchorId), "a resolved id is well formed");
            CheckPose(request.SessionOrigin);
            CheckViewpoints(request.Viewpoints);
            Judge(request.SessionOrigin, request.Viewpoints);
            const auto again = Again(request, Protocol::ReadResolveRequest);
            fuzz::Check(again.CloudAnchorId == request.CloudAnchorId,
                        "a resolve request reads back as written");
            break;
        }
        case Mode::Poll: {
            const Protocol::PollRequest request = Protocol::ReadPollRequest(body);
            if (request.SessionOrigin) {
                CheckPose(*request.SessionOrigin);
            }
            CheckViewpoints(request.Viewpoints);
            const auto again = Again(request, Protocol::ReadPollRequest);
            fuzz::Check(again.Viewpoints.size() == request.Viewpoints.size(),
                        "a poll reads back as written");
            break;
        }
        case Mode::Fault: {
            const Protocol::FaultRequest request = Protocol::ReadFaultRequest(body);
            fuzz::Check(request.Operation == "host" || request.Operation == "resolve",
                        "a fault names an operation");
            fuzz::Check(!request.State || platform::IsFailure(*request.State),
                        "a fault's state is a failure");
            fuzz::Check(request.State || (request.HangSeconds > 0.0 &&
                                          request.HangSeconds <= Protocol::MaxHangSeconds),
                        "a fault without a state holds for a bounded time");
            fuzz::Check(request.Count >= 1 && request.Count <= 1000, "a fault's count is bounded");
            (void)Again(request, Protocol::ReadFaultRequest);
            break;
        }
        case Mode::Answer: {
            const Protocol::OperationAnswer answer = Protocol::ReadOperationAnswer(body);
            fuzz::Check(Protocol::IsValidId(answer.OperationId), "an operation id is well formed");
            fuzz::Check(answer.State != platform::CloudAnchorState::Success ||
                            Protocol::IsValidId(answer.CloudAnchorId),
                        "a success names its cloud anchor");
            if (answer.Pose) {
                CheckPose(*answer.Pose);
            }
            (void)Again(answer, Protocol::ReadOperationAnswer);
            break;
        }
        case Mode::Envelope: {
            const Protocol::Envelope envelope = Protocol::ReadEnvelope(body);
            fuzz::Check(!envelope.DataJson.empty(), "an envelope's data is JSON text");
            break;
        }
        case Mode::Count:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const Mode mode = Pick(data[0]);
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        Run(mode, body);
    } catch (const Protocol::ProtocolError&) {
        // Refused: what a reader may do with any input.
    }
    return 0;
}
