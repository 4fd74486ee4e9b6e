#pragma once
// The local stand-in for the cloud anchor service, under /cloud-anchors/ (the routes and bodies
// are platform/anchors/CloudAnchorProtocol.h's), every route needing a bearer token.
//
// Hosting: the phone uploads the anchor's session pose, its world's id, where its session lies
// in the room and the viewpoints it saw from in the last seconds. The anchor and the viewpoints
// are taken into the room; if the viewpoints make a good enough map (CloudAnchorMap.h) the
// anchor is stored at once under a new id with its lifetime, and the operation answers
// TaskInProgress for HostingSeconds, then Success with the id; otherwise
// ErrorHostingDatasetProcessingFailed, and nothing is stored.
//
// Resolving: an unknown or expired id ends in ErrorResolvingCloudIdNotFound. A known one stays
// TaskInProgress (at least ResolvingSeconds) until a viewpoint uploaded with the request or its
// polls, in the anchor's own world, looks at the anchor; it then succeeds with the anchor's room
// pose taken into the resolving phone's session space, so content rebuilt under it lands where
// it was made. In another world it never succeeds.
//
// Faults: the next host or resolve request (or several) can be made to end in any failure state
// after the usual delay, or to hold its answer for some seconds first. They are set with the
// command line (DevServerOptions) and by an admin (a token given with --admin-token) through
// POST /cloud-anchors/admin/faults; DELETE there forgets the faults not yet used.
//
// Bad input (malformed JSON or poses, an unknown world, a lifetime outside 1 to 365 days, too
// many viewpoints) is refused with 400 and a message, and nothing is stored; a poll of an
// operation that does not exist or is another user's gets 404; admin routes 403 for others.
// Operations live in memory for an hour after their last poll (a restarted server forgets
// them); anchors live in the database and survive restarts.
//
// Thread-safe: handlers run on the server's threads; the operations sit behind a mutex, and a
// held answer waits without it.

#include "apps/trelk-devserver/CloudAnchorMap.h"
#include "apps/trelk-devserver/DevDatabase.h"
#include "apps/trelk-devserver/RouteTable.h"
#include "platform/anchors/CloudAnchorProtocol.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace trelk::devserver {

struct CloudAnchorServiceOptions {
    // Seconds a hosting and a resolve answer TaskInProgress before their outcome.
    double HostingSeconds = 1.0;
    double ResolvingSeconds = 0.5;
    // The worlds (simulated rooms) anchors may be hosted and resolved in.
    std::set<std::string> Worlds;
    // Users (TokenAuthenticator::UserIdFor) who may set faults.
    std::set<std::string> AdminUsers;
    // Faults in effect from the start.
    std::vector<platform::CloudAnchorProtocol::FaultRequest> Faults;
    MapRules Rules;
    // Seconds since 1970, for lifetimes; the system clock when empty.
    std::function<std::int64_t()> Clock;
    // The monotonic time operations are timed by (their TaskInProgress spell, how long an
    // unpolled one is remembered); the steady clock when empty. Tests move it by hand.
    std::function<std::chrono::steady_clock::time_point()> OperationClock;
};

class CloudAnchorService final : public IDevService {
public:
    static constexpr std::string_view Prefix = "/cloud-anchors/";
    // Operations kept at once; more get 429 until old ones are forgotten.
    static constexpr size_t MaxOperations = 10000;

    CloudAnchorService(DevDatabase& database, CloudAnchorServiceOptions options);

    [[nodiscard]] std::string_view Name() const override { return "CloudAnchors"; }
    void AddRoutes(RouteTable& routes) override;
    // Ends the held answers, so that the server's threads can stop.
    void Stop() override;

    [[nodiscard]] size_t OperationCount() const;

private:
    using Clock = std::chrono::steady_clock;
    [[nodiscard]] Clock::time_point OperationNow() const;
    enum class Kind { Host, Resolve };

    struct Operation {
        Kind OperationKind = Kind::Host;
        std::string User;
        Clock::time_point ReadyAt;
        Clock::time_point LastPolled;
        // Failure, Success (hosting), or TaskInProgress (a resolve that has not seen yet).
        platform::CloudAnchorState Outcome = platform::CloudAnchorState::TaskInProgress;
        std::string CloudAnchorId;
        // Resolving a stored anchor.
        std::string World;
        std::string AnchorWorld;
        RoomPose AnchorInRoom;
        RoomPose SessionOrigin;
        bool Seen = false;
    };
    struct Fault {
        std::optional<platform::CloudAnchorState> State;
        double HangSeconds = 0.0;
    };

    void Host(const RequestContext& context, HttpResponse& response);
    void Resolve(const RequestContext& context, HttpResponse& response);
    void Poll(const RequestContext& context, HttpResponse& response);
    void SetFaults(const RequestContext& context, HttpResponse& response);
    void ClearFaults(const RequestContext& context, HttpResponse& response);

    void RequireWorld(const std::string& world) const;
    [[nodiscard]] std::optional<Fault> TakeFault(Kind kind);
    void Hang(double seconds);
    [[nodiscard]] std::int64_t Now() const;
    // Stores the operation and answers with its state; 429 when too many are kept.
    void Start(Operation operation, HttpResponse& response);
    [[nodiscard]] platform::CloudAnchorProtocol::OperationAnswer Answer(
        const std::string& id, const Operation& operation) const;
    void Observe(
        Operation& operation,
        const std::vector<platform::CloudAnchorProtocol::WirePose>& sessionViewpoints) const;

    DevDatabase& _database;
    CloudAnchorServiceOptions _options;
    mutable std::mutex _mutex;
    std::unordered_map<std::string, Operation> _operations;  // guarded by _mutex
    std::deque<Fault> _hostFaults;                           // guarded by _mutex
    std::deque<Fault> _resolveFaults;                        // guarded by _mutex
    bool _stopping = false;                                  // guarded by _mutex
    std::condition_variable _wake;
};

// The names ("room" of each *.json file) of the rooms in `folder`. Throws std::runtime_error
// naming a file that cannot be read or names no room.
[[nodiscard]] std::set<std::string> ReadWorldNames(const std::filesystem::path& folder);

// The sample rooms of the source tree.
[[nodiscard]] std::filesystem::path DefaultRoomsFolder();

// A fault from the command line: "host:ErrorHostingServiceUnavailable" or "resolve:hang=2.5".
// Throws std::invalid_argument saying what is wrong.
[[nodiscard]] platform::CloudAnchorProtocol::FaultRequest ParseFaultArgument(
    std::string_view argument);

}  // namespace trelk::devserver
