/*
 * Plays the cloud anchor service for clients that host and resolve anchors. Poses arrive in the
 * client's session space and are moved into room space with the session origin, so anchors hosted
 * in one session can be found from another. Host and Resolve each create an operation, which Start
 * files and Poll reports on until it has an outcome; injected faults can delay a request or decide
 * its result. The operations, the two fault queues and the stop flag are shared between requests
 * and guarded by one mutex, while hosted anchors live in the database.
 */
#include "apps/trelk-devserver/CloudAnchorService.h"

#include "apps/trelk-devserver/BackendRecords.h"
#include "apps/trelk-devserver/FileStore.h"
#include "apps/trelk-devserver/WebEnvelope.h"
#include "engine/base/log.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace trelk::devserver {

namespace {

namespace Protocol = platform::CloudAnchorProtocol;
using platform::CloudAnchorState;

const engine::Logger CloudAnchorServiceLog("CloudAnchorService");
constexpr size_t CloudAnchorIdHexBytes = 10;
constexpr size_t OperationIdHexBytes = 12;
constexpr std::int64_t SecondsPerDay = 24 * 60 * 60;
// An operation nobody polled for this long is forgotten.
constexpr auto OperationMemory = std::chrono::hours(1);

RoomPose FromWire(const Protocol::WirePose& pose) {
    return {pose.Position, pose.Rotation};
}

Protocol::WirePose ToWire(const RoomPose& pose) {
    // Products of rotations drift from unit length through rounding, so the rotation is normalized
    // before it goes to the client.
    return {pose.Position, engine::Quaternion::Normalize(pose.Rotation)};
}

std::vector<RoomPose> InRoom(const RoomPose& sessionOrigin,
                             const std::vector<Protocol::WirePose>& sessionPoses) {
    std::vector<RoomPose> room;
    room.reserve(sessionPoses.size());
    for (const Protocol::WirePose& pose : sessionPoses) {
        // Each pose is taken as relative to the session origin. With an unrotated origin at (1, 0,
        // 0), a camera at (0, 0, 2) in the session stands at (1, 0, 2) in the room.
        room.push_back(sessionOrigin.Transform(FromWire(pose)));
    }
    return room;
}

std::string MapJson(const std::vector<RoomPose>& viewpoints) {
    nlohmann::json array = nlohmann::json::array();
    for (const RoomPose& pose : viewpoints) {
        array.push_back(
            {{"position", {pose.Position.x, pose.Position.y, pose.Position.z}},
             {"rotation", {pose.Rotation.x, pose.Rotation.y, pose.Rotation.z, pose.Rotation.w}}});
    }
    return array.dump();
}

// Turns both kinds of bad input into a 400 with the exception's message: a ProtocolError, and the
// BadRequestError that RequireWorld throws. Other exceptions pass through to the caller.
template <class F>
void AnswerBadAnchorRequests(HttpResponse& response, F&& body) {
    try {
        body();
    } catch (const Protocol::ProtocolError& e) {
        SendEnvelope(response, 400, e.what());
    } catch (const BadRequestError& e) {
        SendEnvelope(response, 400, e.what());
    }
}

}  // namespace

CloudAnchorService::CloudAnchorService(DevDatabase& database, CloudAnchorServiceOptions options)
    : _database(database), _options(std::move(options)) {
    // The faults are read from the member because `options` has been moved from. A fault with a
    // count of 3 becomes three queue entries, one for each of the next three requests of its kind.
    for (const Protocol::FaultRequest& fault : _options.Faults) {
        auto& queue = fault.Operation == "host" ? _hostFaults : _resolveFaults;
        for (int i = 0; i < fault.Count; ++i) {
            queue.push_back({fault.State, fault.HangSeconds});
        }
    }
}

void CloudAnchorService::AddRoutes(RouteTable& routes) {
    const std::string prefix = RegexEscape(Prefix);
    routes.Add("POST", prefix + "host", RouteAccess::Token, RouteBody::Json,
               [this](const RequestContext& c, HttpResponse& r) { Host(c, r); });
    routes.Add("POST", prefix + "resolve", RouteAccess::Token, RouteBody::Json,
               [this](const RequestContext& c, HttpResponse& r) { Resolve(c, r); });
    routes.Add("POST", prefix + "operations/([^/]+)", RouteAccess::Token, RouteBody::Json,
               [this](const RequestContext& c, HttpResponse& r) { Poll(c, r); });
    routes.Add("POST", prefix + "admin/faults", RouteAccess::Token, RouteBody::Json,
               [this](const RequestContext& c, HttpResponse& r) { SetFaults(c, r); });
    routes.Add("DELETE", prefix + "admin/faults", RouteAccess::Token, RouteBody::None,
               [this](const RequestContext& c, HttpResponse& r) { ClearFaults(c, r); });
}

void CloudAnchorService::Stop() {
    {
        // The flag is set under the mutex so that a request cannot test it, find it false and then
        // miss the notification before it starts to wait. All waiters are woken, since several
        // requests may be hanging.
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
}

size_t CloudAnchorService::OperationCount() const {
    // Operations that were not polled for a long time are still counted until the next Start
    // removes them.
    std::lock_guard lock(_mutex);
    return _operations.size();
}

// Time for readiness and for forgetting operations. It is separate from Now, which measures anchor
// lifetimes, so each can be replaced through the options on its own.
CloudAnchorService::Clock::time_point CloudAnchorService::OperationNow() const {
    return _options.OperationClock ? _options.OperationClock() : Clock::now();
}

std::int64_t CloudAnchorService::Now() const {
    // A replacement clock must also count in seconds since the system clock's epoch, because the
    // value is stored as an anchor's creation time and later compared with its lifetime.
    if (_options.Clock) {
        return _options.Clock();
    }
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void CloudAnchorService::RequireWorld(const std::string& world) const {
    if (!_options.Worlds.contains(world)) {
        throw BadRequestError("\"worldId\" names no known world: '" + world + "'");
    }
}

// Takes the oldest fault of the kind and removes it, so each entry affects one request. A copy is
// returned and the lock released, which lets the caller go on to Hang.
std::optional<CloudAnchorService::Fault> CloudAnchorService::TakeFault(Kind kind) {
    std::lock_guard lock(_mutex);
    auto& queue = kind == Kind::Host ? _hostFaults : _resolveFaults;
    if (queue.empty()) {
        return std::nullopt;
    }
    Fault fault = queue.front();
    queue.pop_front();
    return fault;
}

void CloudAnchorService::Hang(double seconds) {
    if (seconds <= 0.0) {
        return;
    }
    CloudAnchorServiceLog.Info("Holding the answer for {} s (injected fault)", seconds);
    // Hang takes the mutex itself, so callers must not hold it. wait_for releases it while
    // waiting, so other requests go on meanwhile. The predicate ignores spurious wake-ups and ends
    // the wait at once when the service is already stopping.
    std::unique_lock lock(_mutex);
    _wake.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return _stopping; });
}

void CloudAnchorService::Host(const RequestContext& context, HttpResponse& response) {
    AnswerBadAnchorRequests(response, [&] {
        const Protocol::HostRequest request = Protocol::ReadHostRequest(context.Request.Body);
        RequireWorld(request.WorldId);
        // The fault is taken only after the body was read and the world checked, so a refused
        // request does not use one up. A fault with only a delay holds the request here and then
        // lets hosting go on as usual.
        const std::optional<Fault> fault = TakeFault(Kind::Host);
        if (fault) {
            Hang(fault->HangSeconds);
        }

        const RoomPose origin = FromWire(request.SessionOrigin);
        const RoomPose anchor = origin.Transform(FromWire(request.Anchor));
        const std::vector<RoomPose> viewpoints = InRoom(origin, request.Viewpoints);
        Operation operation;
        operation.OperationKind = Kind::Host;
        operation.User = context.UserId;
        // The time is taken after a hang, so the two add up: a hang of 5 s with 2 s of hosting
        // makes the result available after about 7 s. The cast is needed because a duration in
        // double does not convert to the clock's duration by itself.
        operation.ReadyAt =
            OperationNow() + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(_options.HostingSeconds));
        // The injected state comes before the judgement of the viewpoints, so a fault fails even a
        // good scan and nothing is stored for it.
        if (fault && fault->State) {
            operation.Outcome = *fault->State;
            CloudAnchorServiceLog.Info("Hosting ends in {} (injected fault)",
                                       platform::ToString(*fault->State));
        } else if (!IsGoodEnoughForHosting(viewpoints, anchor.Position, _options.Rules)) {
            operation.Outcome = CloudAnchorState::ErrorHostingDatasetProcessingFailed;
            CloudAnchorServiceLog.Info(
                "Hosting in {} refused: {} viewpoints spreading {:.0f} degrees map too little",
                request.WorldId, viewpoints.size(),
                HeadingSpreadDegrees(viewpoints, anchor.Position, _options.Rules));
        } else {
            // The anchor is kept in room space, without the session origin, which is what lets a
            // session with a different origin resolve it. It is stored at once, but the client
            // learns its id only when the operation is ready.
            DevDatabase::StoredCloudAnchor stored;
            stored.Id = RandomHex(CloudAnchorIdHexBytes);
            stored.Owner = context.UserId;
            stored.World = request.WorldId;
            stored.Position = {anchor.Position.x, anchor.Position.y, anchor.Position.z};
            const engine::Quaternion rotation = engine::Quaternion::Normalize(anchor.Rotation);
            stored.Rotation = {rotation.x, rotation.y, rotation.z, rotation.w};
            stored.MapJson = MapJson(viewpoints);
            stored.LifetimeDays = request.LifetimeDays;
            stored.CreatedAt = Now();
            _database.InsertCloudAnchor(stored);
            operation.Outcome = CloudAnchorState::Success;
            operation.CloudAnchorId = stored.Id;
            CloudAnchorServiceLog.Info("Hosted {} in {} for {} days", stored.Id, stored.World,
                                       stored.LifetimeDays);
        }
        Start(std::move(operation), response);
    });
}

void CloudAnchorService::Resolve(const RequestContext& context, HttpResponse& response) {
    AnswerBadAnchorRequests(response, [&] {
        const Protocol::ResolveRequest request = Protocol::ReadResolveRequest(context.Request.Body);
        RequireWorld(request.WorldId);
        const std::optional<Fault> fault = TakeFault(Kind::Resolve);
        if (fault) {
            Hang(fault->HangSeconds);
        }

        Operation operation;
        operation.OperationKind = Kind::Resolve;
        operation.User = context.UserId;
        operation.ReadyAt =
            OperationNow() + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(_options.ResolvingSeconds));
        operation.CloudAnchorId = request.CloudAnchorId;
        operation.World = request.WorldId;
        operation.SessionOrigin = FromWire(request.SessionOrigin);
        // The lookup takes place once, when the operation starts, so polling works on the values
        // copied into the operation.
        const std::optional<DevDatabase::StoredCloudAnchor> stored =
            _database.FindCloudAnchor(request.CloudAnchorId);
        // An anchor expires at the exact end of its last day. Created at second 1000 with a
        // lifetime of 1 day, it is found until 87399 and gone from 1000 + 86400 = 87400.
        const bool expired =
            stored &&
            stored->CreatedAt + std::int64_t{stored->LifetimeDays} * SecondsPerDay <= Now();
        if (fault && fault->State) {
            operation.Outcome = *fault->State;
            CloudAnchorServiceLog.Info("Resolving ends in {} (injected fault)",
                                       platform::ToString(*fault->State));
        } else if (!stored || expired) {
            operation.Outcome = CloudAnchorState::ErrorResolvingCloudIdNotFound;
            CloudAnchorServiceLog.Info("Resolving {}: {}", request.CloudAnchorId,
                                       expired ? "the anchor has expired" : "no such anchor");
        } else {
            // The outcome is not set in this branch: the operation stays open until a viewpoint
            // has looked at the anchor. The viewpoints sent with the request may already be enough
            // for that.
            operation.AnchorWorld = stored->World;
            operation.AnchorInRoom.Position =
                engine::Vector3(stored->Position[0], stored->Position[1], stored->Position[2]);
            operation.AnchorInRoom.Rotation = engine::Quaternion(
                stored->Rotation[0], stored->Rotation[1], stored->Rotation[2], stored->Rotation[3]);
            Observe(operation, request.Viewpoints);
        }
        Start(std::move(operation), response);
    });
}

void CloudAnchorService::Observe(Operation& operation,
                                 const std::vector<Protocol::WirePose>& sessionViewpoints) const {
    // Once the anchor was seen it stays seen, even if later viewpoints look away. Operations that
    // already have an outcome are skipped, and an anchor from another world is never seen, so
    // resolving it stays in progress.
    if (operation.OperationKind != Kind::Resolve || operation.Seen ||
        operation.Outcome != CloudAnchorState::TaskInProgress ||
        operation.World != operation.AnchorWorld) {
        return;
    }
    // The conversion uses the session origin held in the operation, so that must be current before
    // this is called.
    operation.Seen = LooksAtAnchor(InRoom(operation.SessionOrigin, sessionViewpoints),
                                   operation.AnchorInRoom.Position, _options.Rules);
}

void CloudAnchorService::Start(Operation operation, HttpResponse& response) {
    const std::string id = RandomHex(OperationIdHexBytes);
    Protocol::OperationAnswer answer;
    {
        std::lock_guard lock(_mutex);
        const auto now = OperationNow();
        // Forgotten operations are dropped before the limit is tested, so clients that went away
        // do not keep new ones out. Since this is done only when an operation starts, an old one
        // can still be polled until then.
        std::erase_if(_operations, [&](const auto& entry) {
            return now - entry.second.LastPolled > OperationMemory;
        });
        if (_operations.size() >= MaxOperations) {
            SendEnvelope(response, 429, "too many cloud anchor operations are in progress");
            return;
        }
        operation.LastPolled = now;
        auto [entry, inserted] = _operations.emplace(id, std::move(operation));
        (void)inserted;
        // The answer is built while the lock is held because it reads the entry in the map. With a
        // waiting time of zero, this first answer can already carry the final result.
        answer = Answer(entry->first, entry->second);
    }
    SendEnvelope(response, 200, "OK", Protocol::ToJson(answer));
}

Protocol::OperationAnswer CloudAnchorService::Answer(const std::string& id,
                                                     const Operation& operation) const {
    Protocol::OperationAnswer answer;
    answer.OperationId = id;
    // Nothing is revealed before the ready time, not even a failure that is already decided, so
    // the client sees the same course of events as with a slow service.
    if (OperationNow() < operation.ReadyAt) {
        return answer;  // TaskInProgress
    }
    if (operation.Outcome != CloudAnchorState::TaskInProgress &&
        operation.Outcome != CloudAnchorState::Success) {
        answer.State = operation.Outcome;
        return answer;
    }
    // Here a host operation can only have succeeded, as the failures were returned above. It has
    // no further condition to wait for.
    if (operation.OperationKind == Kind::Host) {
        answer.State = CloudAnchorState::Success;
        answer.CloudAnchorId = operation.CloudAnchorId;
        return answer;
    }
    if (operation.Seen) {
        answer.State = CloudAnchorState::Success;
        answer.CloudAnchorId = operation.CloudAnchorId;
        // The anchor is given back in the client's session space. With an unrotated session origin
        // at (1, 0, 0) and the anchor at (3, 0, 2) in the room, the client gets (2, 0, 2).
        answer.Pose = ToWire(operation.SessionOrigin.InverseTransform(operation.AnchorInRoom));
    }
    return answer;
}

void CloudAnchorService::Poll(const RequestContext& context, HttpResponse& response) {
    AnswerBadAnchorRequests(response, [&] {
        const std::string id = context.Request.Matches[1];
        const Protocol::PollRequest request = Protocol::ReadPollRequest(context.Request.Body);
        Protocol::OperationAnswer answer;
        {
            std::lock_guard lock(_mutex);
            const auto found = _operations.find(id);
            // Another user's operation gets the same answer as an unknown id, so the reply does
            // not tell that it exists.
            if (found == _operations.end() || found->second.User != context.UserId) {
                SendEnvelope(response, 404, "no such cloud anchor operation");
                return;
            }
            Operation& operation = found->second;
            // Each poll renews the operation's memory, so a client that keeps asking does not lose
            // it however long resolving takes.
            operation.LastPolled = OperationNow();
            // A new session origin must be in place before Observe and Answer run: the viewpoints
            // are converted with it, and the returned pose is relative to it. Without one in the
            // request, the last known origin stays in use.
            if (request.SessionOrigin) {
                operation.SessionOrigin = FromWire(*request.SessionOrigin);
            }
            Observe(operation, request.Viewpoints);
            answer = Answer(id, operation);
        }
        SendEnvelope(response, 200, "OK", Protocol::ToJson(answer));
    });
}

void CloudAnchorService::SetFaults(const RequestContext& context, HttpResponse& response) {
    // The user is checked before the body is read, so others get a 403 whatever they send.
    if (!_options.AdminUsers.contains(context.UserId)) {
        SendEnvelope(response, 403, "only an admin may set cloud anchor faults");
        return;
    }
    AnswerBadAnchorRequests(response, [&] {
        const Protocol::FaultRequest request = Protocol::ReadFaultRequest(context.Request.Body);
        {
            std::lock_guard lock(_mutex);
            auto& queue = request.Operation == "host" ? _hostFaults : _resolveFaults;
            // New faults are put behind those still waiting and do not replace them; an admin who
            // wants a fresh start clears the queues first.
            for (int i = 0; i < request.Count; ++i) {
                queue.push_back({request.State, request.HangSeconds});
            }
        }
        CloudAnchorServiceLog.Info(
            "The next {} {} request(s) will {}", request.Count, request.Operation,
            request.State ? "end in " + std::string(platform::ToString(*request.State))
                          : "hang " + std::to_string(request.HangSeconds) + " s");
        SendEmptySuccess(response);
    });
}

void CloudAnchorService::ClearFaults(const RequestContext& context, HttpResponse& response) {
    if (!_options.AdminUsers.contains(context.UserId)) {
        SendEnvelope(response, 403, "only an admin may clear cloud anchor faults");
        return;
    }
    {
        std::lock_guard lock(_mutex);
        // Only waiting faults are dropped. A request that has already taken its fault goes on with
        // it, including a hang in progress.
        _hostFaults.clear();
        _resolveFaults.clear();
    }
    SendEmptySuccess(response);
}

std::set<std::string> ReadWorldNames(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    // If the folder cannot be opened, the iterator starts at its end and the loop does nothing;
    // the error is then reported after the loop, so an unreadable folder is not mistaken for an
    // empty one. Subfolders are not searched.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // Parsing without exceptions gives a discarded value for broken JSON, so this case shares
        // the error below, which names the file.
        const nlohmann::json room = nlohmann::json::parse(text.str(), nullptr, false);
        // The order of the tests matters: reading a missing key from a const JSON object is
        // undefined, so "room" is looked up only once it is known to be there. One bad file stops
        // the whole reading instead of leaving a world out silently.
        if (!in || room.is_discarded() || !room.is_object() || !room.contains("room") ||
            !room["room"].is_string() || room["room"].get<std::string>().empty()) {
            throw std::runtime_error("the room file " + entry.path().string() +
                                     " cannot be read or names no \"room\"");
        }
        names.insert(room["room"].get<std::string>());
    }
    if (error) {
        throw std::runtime_error("cannot read the rooms folder " + folder.string() + ": " +
                                 error.message());
    }
    return names;
}

std::filesystem::path DefaultRoomsFolder() {
    // The path is fixed when the program is compiled. Whether the folder exists shows only when it
    // is opened.
    return std::filesystem::path(TRELK_ROOMS_DIR);
}

Protocol::FaultRequest ParseFaultArgument(std::string_view argument) {
    // The first colon divides the argument: "host:hang=2.5" gives the operation "host" and a hang
    // of 2.5 s without a state. The other form names a failure state and leaves the hang time
    // untouched.
    const size_t colon = argument.find(':');
    if (colon == std::string_view::npos) {
        throw std::invalid_argument("expected OPERATION:STATE or OPERATION:hang=SECONDS, got '" +
                                    std::string(argument) + "'");
    }
    Protocol::FaultRequest fault;
    fault.Operation = std::string(argument.substr(0, colon));
    if (fault.Operation != "host" && fault.Operation != "resolve") {
        throw std::invalid_argument("the operation must be host or resolve, got '" +
                                    fault.Operation + "'");
    }
    const std::string_view what = argument.substr(colon + 1);
    if (what.starts_with("hang=")) {
        const std::string_view number = what.substr(5);
        double seconds = 0.0;
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), seconds);
        // The number must use up the rest of the text, so "5s" is refused. Writing the test as
        // !(seconds > 0.0) also refuses a NaN, which would pass a plain comparison with <=.
        if (error != std::errc() || end != number.data() + number.size() || !(seconds > 0.0) ||
            seconds > Protocol::MaxHangSeconds) {
            throw std::invalid_argument("hang= takes seconds above 0 and at most " +
                                        std::to_string(static_cast<int>(Protocol::MaxHangSeconds)) +
                                        ", got '" + std::string(number) + "'");
        }
        fault.HangSeconds = seconds;
        return fault;
    }
    const std::optional<CloudAnchorState> state = platform::ParseCloudAnchorState(what);
    // A known state is not enough: states that are not failures, such as Success, are refused as
    // well, since an injected state ends the operation without an anchor behind it.
    if (!state || !platform::IsFailure(*state)) {
        throw std::invalid_argument("'" + std::string(what) + "' is not a failure state");
    }
    fault.State = state;
    return fault;
}

}  // namespace trelk::devserver
