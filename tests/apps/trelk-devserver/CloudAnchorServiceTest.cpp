// The cloud anchor service of the devserver over loopback HTTP, as the desktop client speaks to
// it: hosting judged by the map, resolving in the resolving phone's session space once it looks,
// lifetimes, faults by an admin and by the command line, restarts, and bad input refused with
// nothing stored.

#include "apps/trelk-devserver/CloudAnchorService.h"
#include "apps/trelk-devserver/TokenAuthenticator.h"
#include "engine/base/log.h"
#include "platform/anchors/CloudAnchorProtocol.h"
#include "tests/apps/trelk-devserver/DevServerFixture.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace trelk::devserver::testing {
namespace {

namespace Protocol = platform::CloudAnchorProtocol;
using engine::Quaternion;
using engine::Vector3;
using platform::CloudAnchorState;
using Protocol::WirePose;

// The constructor lists this token in `options.AdminTokens`, and `SetFault` sends it unless told
// otherwise. Other requests go out as an ordinary user, so a test of admin rights has to pass its
// token by hand.
const std::string AdminToken = "admin-token-5d1e";
// 86,400, in seconds like the `now` clock that it is added to.
constexpr std::int64_t Day = 24 * 60 * 60;

WirePose Pose(Vector3 position, Quaternion rotation = Quaternion::Identity()) {
    return {position, rotation};
}

// A camera at `position` turned `yaw` degrees and pitched `pitch` degrees down.
WirePose Camera(Vector3 position, float yaw, float pitch = 0.0f) {
    // `Euler` takes the pitch first, so the two angles change places here.
    return {position, Quaternion::Euler(pitch, yaw, 0.0f)};
}

// The photosphere's turn: from the content to 37 degrees either side, in session space.
std::vector<WirePose> Sweep(Vector3 eye = {0.0f, 1.4f, 0.0f}) {
    std::vector<WirePose> viewpoints;
    for (int i = 0; i <= 40; ++i) {
        // 41 viewpoints in steps of 74 / 40 = 1.85 degrees: i = 0 gives -37, i = 20 gives 0 and i
        // = 40 gives 37. The pitch of 30 degrees keeps a floor anchor 2 m ahead near the middle of
        // the view, since from 1.4 m up it lies about 35 degrees down.
        viewpoints.push_back(Camera(eye, -37.0f + 74.0f * static_cast<float>(i) / 40.0f, 30.0f));
    }
    return viewpoints;
}

// Each test talks to a running server over HTTP through `Host`, `Resolve`, `PollOperation` and
// `SetFault`, which all go through `Post` and hand back a `Reply`. Two hand-driven clocks stand in
// for time: `now` ages stored anchors, `operationTicks` ages operations. Changing `options` has to
// be followed by `Restart()` to take effect, while the clocks can be moved at any moment.
class CloudAnchorServiceTest : public DevServerTest {
protected:
    CloudAnchorServiceTest() {
        // The options are filled in before `Restart()` at the end, so the server starts with them.
        // The clock members already hold their initial values by now, as default member
        // initialisers run before the constructor's body.
        options.AdminTokens = {AdminToken};
        // With no waiting time, the first answer to a host or resolve can already carry the
        // outcome. Most tests read it without polling; one that wants to see TaskInProgress while
        // hosting sets a longer time and restarts.
        options.AnchorHostingSeconds = 0.0;
        options.AnchorResolvingSeconds = 0.0;
        // The clocks are read through `this` at each call, so a test moves time for a running
        // server by changing the member.
        options.CloudAnchorClock = [this] { return now.load(); };
        options.CloudAnchorOperationClock = [this] {
            return std::chrono::steady_clock::time_point(
                std::chrono::steady_clock::duration(operationTicks.load()));
        };
        Restart();
    }

    // The answer of a POST: the operation, or the status and message when it was refused.
    struct Reply {
        // Stays 0 when no HTTP answer came at all, which no expected status matches.
        int status = 0;
        std::string message;
        Protocol::OperationAnswer answer;
    };
    Reply Post(const std::string& path, const std::string& body,
               const std::string& token = AliceToken) {
        auto result = PostJson(std::string(CloudAnchorService::Prefix) + path, body, token);
        Reply reply;
        if (!result) {
            // `ASSERT_*` needs a function returning void, so the failure is recorded here and the
            // caller goes on with an empty reply.
            ADD_FAILURE() << "no answer to " << path;
            return reply;
        }
        reply.status = result->status;
        // Refusals come in the same envelope as successes, so it is read whatever the status; this
        // is where the message of a 400 comes from.
        const Protocol::Envelope envelope = Protocol::ReadEnvelope(result->body);
        reply.message = envelope.Message;
        // An empty data object carries no operation, so `answer` keeps its defaults instead of
        // being parsed from nothing.
        if (reply.status == 200 && envelope.DataJson != "{}") {
            reply.answer = Protocol::ReadOperationAnswer(envelope.DataJson);
        }
        return reply;
    }

    // Hosting from a phone whose session origin lies at `origin` in the room.
    Reply Host(const WirePose& anchor, const std::vector<WirePose>& viewpoints,
               const WirePose& origin = {}, const std::string& world = "LivingRoom",
               int lifetimeDays = 365) {
        Protocol::HostRequest request;
        request.WorldId = world;
        request.LifetimeDays = lifetimeDays;
        // The anchor and the viewpoints are in the phone's session space; the session origin is
        // what lets the server place them in the room.
        request.Anchor = anchor;
        request.SessionOrigin = origin;
        request.Viewpoints = viewpoints;
        return Post("host", Protocol::ToJson(request));
    }
    Reply Resolve(const std::string& id, const std::vector<WirePose>& viewpoints,
                  const WirePose& origin = {}, const std::string& world = "LivingRoom") {
        Protocol::ResolveRequest request;
        request.CloudAnchorId = id;
        request.WorldId = world;
        request.SessionOrigin = origin;
        request.Viewpoints = viewpoints;
        return Post("resolve", Protocol::ToJson(request));
    }
    Reply PollOperation(const std::string& operation, const std::vector<WirePose>& viewpoints = {},
                        std::optional<WirePose> origin = std::nullopt,
                        const std::string& token = AliceToken) {
        Protocol::PollRequest request;
        // Left out unless a test gives one. A resolve polled without an origin is still answered
        // in the session space sent when it began.
        request.SessionOrigin = origin;
        request.Viewpoints = viewpoints;
        return Post("operations/" + operation, Protocol::ToJson(request), token);
    }
    // Hosts an anchor 2 m ahead of a phone standing at the room's origin, after a sweep.
    std::string HostedId(const WirePose& anchor = Pose({0.0f, 0.0f, 2.0f})) {
        const Reply reply = Host(anchor, Sweep());
        // Relies on a hosting time of 0: with a longer one the first answer would be
        // TaskInProgress and its id empty. An expectation rather than an assertion, because the
        // helper returns a value.
        EXPECT_EQ(reply.answer.State, CloudAnchorState::Success) << reply.message;
        return reply.answer.CloudAnchorId;
    }
    Reply SetFault(const std::string& json, const std::string& token = AdminToken) {
        return Post("admin/faults", json, token);
    }

    // Moves the operations' monotonic clock on.
    void Wait(std::chrono::steady_clock::duration span) { operationTicks += span.count(); }

    // Wall time in seconds, used for creation times and lifetimes. Atomic because the server reads
    // it while answering on another thread than the test's.
    std::atomic<std::int64_t> now{1'767'000'000};
    // Counted in the steady clock's own ticks. `Wait` takes its span as that clock's duration, so
    // `milliseconds(49)` is converted before its count is added.
    std::atomic<std::chrono::steady_clock::rep> operationTicks{0};
};

TEST_F(CloudAnchorServiceTest, AHostAfterASweepIsStoredInTheRoomWithItsLifetime) {
    // The phone's session starts 1 m to the right of the room's origin, turned 90 degrees.
    const WirePose origin = Pose({1.0f, 0.0f, 0.0f}, Quaternion::Euler(0.0f, 90.0f, 0.0f));
    const Reply reply = Host(Pose({0.0f, 0.0f, 2.0f}), Sweep(), origin, "LivingRoom", 30);
    ASSERT_EQ(reply.status, 200) << reply.message;
    ASSERT_EQ(reply.answer.State, CloudAnchorState::Success);
    EXPECT_TRUE(Protocol::IsValidId(reply.answer.CloudAnchorId));

    // Read from the database directly, since the answer to a host shows only the id and not the
    // room pose or the owner.
    const auto stored = server->Database().FindCloudAnchor(reply.answer.CloudAnchorId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->World, "LivingRoom");
    EXPECT_EQ(stored->LifetimeDays, 30);
    EXPECT_EQ(stored->CreatedAt, now.load());
    // The owner is stored as the user id derived from the token, not as the token itself.
    EXPECT_EQ(stored->Owner, TokenAuthenticator::UserIdFor(AliceToken));
    // 2 m along the session's +Z, which is the room's +X from (1, 0, 0).
    EXPECT_NEAR(stored->Position[0], 3.0f, 1e-5f);
    EXPECT_NEAR(stored->Position[2], 0.0f, 1e-5f);
    // The stored map is a JSON array with one entry for each viewpoint sent, 41 here.
    EXPECT_EQ(nlohmann::json::parse(stored->MapJson).size(), Sweep().size());
}

TEST_F(CloudAnchorServiceTest, HostingAnswersInProgressForTheConfiguredTimeThenTheOutcome) {
    using std::chrono::milliseconds;
    options.AnchorHostingSeconds = 0.05;
    Restart();
    const Reply first = Host(Pose({0.0f, 0.0f, 2.0f}), Sweep());
    ASSERT_EQ(first.answer.State, CloudAnchorState::TaskInProgress);
    EXPECT_TRUE(first.answer.CloudAnchorId.empty());
    // 49 of the 50 ms have passed, so the operation is still running. The next millisecond brings
    // it to exactly 50, which already counts as done.
    Wait(milliseconds(49));
    EXPECT_EQ(PollOperation(first.answer.OperationId).answer.State,
              CloudAnchorState::TaskInProgress);
    Wait(milliseconds(1));
    const Reply poll = PollOperation(first.answer.OperationId);
    EXPECT_EQ(poll.answer.State, CloudAnchorState::Success);
    EXPECT_EQ(poll.answer.OperationId, first.answer.OperationId);
    EXPECT_FALSE(poll.answer.CloudAnchorId.empty());
    // Polling a finished operation again gives the same answer.
    EXPECT_EQ(PollOperation(first.answer.OperationId).answer.CloudAnchorId,
              poll.answer.CloudAnchorId);
}

TEST_F(CloudAnchorServiceTest, AnOperationNobodyPolledForAnHourIsForgottenWhenTheNextStarts) {
    using std::chrono::minutes;
    // Both operations start at minute 0. The poll at minute 59 renews the first one, so at minute
    // 61 it has been idle for 2 minutes and the other for 61.
    const Reply polled = Host(Pose({0.0f, 0.0f, 2.0f}), Sweep());
    const Reply unpolled = Host(Pose({1.0f, 0.0f, 2.0f}), Sweep());
    Wait(minutes(59));
    EXPECT_EQ(PollOperation(polled.answer.OperationId).status, 200);
    Wait(minutes(2));
    // Starting an operation is what clears out the idle ones; without this host the unpolled
    // operation need not be gone yet.
    Host(Pose({2.0f, 0.0f, 2.0f}), Sweep());
    EXPECT_EQ(PollOperation(polled.answer.OperationId).status, 200);
    EXPECT_EQ(PollOperation(unpolled.answer.OperationId).status, 404);
}

TEST_F(CloudAnchorServiceTest, AHostWithoutASweepFailsOnTheDatasetAndStoresNothing) {
    // Sixty viewpoints that face the anchor from close by, so number and direction are in order.
    // What is missing is the spread, which is 0 degrees.
    const std::vector<WirePose> still(60, Camera({0.0f, 1.4f, 0.0f}, 0.0f, 30.0f));
    const Reply reply = Host(Pose({0.0f, 0.0f, 2.0f}), still);
    // The request itself was well formed, so the failure is reported as the operation's state
    // under a 200, not as an HTTP error.
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.answer.State, CloudAnchorState::ErrorHostingDatasetProcessingFailed);
    EXPECT_TRUE(reply.answer.CloudAnchorId.empty());
    EXPECT_EQ(server->Database().CloudAnchorCount(), 0);
}

TEST_F(CloudAnchorServiceTest, BadInputIsRefusedWith400AndNothingIsStored) {
    // Starts from a request that would be accepted and breaks one thing in it, so the refusal can
    // only be due to that change. Editing the JSON also allows values that `HostRequest` could not
    // hold, such as a text for a coordinate.
    const auto hostBody = [](const std::function<void(nlohmann::json&)>& change) {
        Protocol::HostRequest request;
        request.WorldId = "LivingRoom";
        request.Anchor = Pose({0.0f, 0.0f, 2.0f});
        request.Viewpoints = Sweep();
        nlohmann::json body = nlohmann::json::parse(Protocol::ToJson(request));
        change(body);
        return body.dump();
    };
    struct Case {
        std::string name;
        std::string path;
        std::string body;
        // Looked for anywhere in the reply's message, so a case may give just the part that
        // matters.
        std::string message;
    };
    // The infinite coordinate is written out as text: 1e400 is beyond a double, which ends near
    // 1.8e308, and nlohmann would write an infinity as null, which is a different case.
    const std::vector<Case> cases = {
        {"not JSON", "host", "{\"worldId\": ", "not valid JSON: "},
        {"an unknown world", "host", hostBody([](auto& b) { b["worldId"] = "Moon"; }),
         "no known world: 'Moon'"},
        {"a lifetime of 0 days", "host", hostBody([](auto& b) { b["lifetimeDays"] = 0; }),
         "lifetimeDays: expected an integer from 1 to 365, got 0"},
        {"a lifetime of 366 days", "host", hostBody([](auto& b) { b["lifetimeDays"] = 366; }),
         "lifetimeDays: expected an integer from 1 to 365, got 366"},
        {"a lifetime in fractions", "host", hostBody([](auto& b) { b["lifetimeDays"] = 1.5; }),
         "lifetimeDays: expected an integer from 1 to 365, got a number"},
        {"no anchor", "host", hostBody([](auto& b) { b.erase("anchor"); }), "anchor: missing"},
        {"a rotation that is no unit quaternion", "host", hostBody([](auto& b) {
             // Its length is 2, so it is refused rather than scaled down to 1.
             b["anchor"]["rotation"] = {0, 0, 0, 2};
         }),
         "anchor.rotation: expected a unit quaternion [x, y, z, w], got [0,0,0,2]"},
        {"a position of three texts", "host", hostBody([](auto& b) {
             b["sessionOrigin"]["position"] = {"a", "b", "c"};
         }),
         "sessionOrigin.position[0]: expected a number from -1000 to 1000, got a string"},
        {"a position out in space", "host", hostBody([](auto& b) {
             b["anchor"]["position"] = {0, 1e6, 0};
         }),
         "anchor.position[1]: expected a number from -1000 to 1000, got 1000000"},
        {"a coordinate that is not a number", "host",
         hostBody([](auto& b) { b["viewpoints"][3]["position"][0] = nullptr; }),
         "viewpoints[3].position[0]: expected a number from -1000 to 1000, got null"},
        {"an infinite coordinate", "host",
         R"({"worldId": "LivingRoom", "lifetimeDays": 365,
             "anchor": {"position": [1e400, 0, 0], "rotation": [0, 0, 0, 1]},
             "sessionOrigin": {"position": [0, 0, 0], "rotation": [0, 0, 0, 1]},
             "viewpoints": []})",
         "not valid JSON: [json.exception.out_of_range.406] number overflow"},
        {"a huge map", "host", hostBody([](auto& b) {
             b["viewpoints"] = nlohmann::json::array();
             for (int i = 0; i < 3000; ++i) {
                 // nlohmann turns a braced list into an object when each item is a pair starting
                 // with a string, as here; the inner lists of numbers become arrays.
                 b["viewpoints"].push_back({{"position", {0, 1, 0}}, {"rotation", {0, 0, 0, 1}}});
             }
         }),
         "viewpoints: expected an array of 0 to 2048 items, got 3000 items"},
        {"a misspelt key", "host", hostBody([](auto& b) { b["lifetime"] = 3; }),
         "lifetime: unknown key"},
        {"a resolve without an id", "resolve",
         R"({"worldId": "LivingRoom", "sessionOrigin": {"position": [0,0,0], "rotation": [0,0,0,1]},
             "viewpoints": []})",
         "cloudAnchorId: missing"},
        {"a resolve of a malformed id", "resolve",
         R"({"cloudAnchorId": "../etc", "worldId": "LivingRoom",
             "sessionOrigin": {"position": [0,0,0], "rotation": [0,0,0,1]}, "viewpoints": []})",
         "cloudAnchorId: expected an id of 1 to 64 letters, digits, '_' or '-', got \"../etc\""},
        {"a resolve in an unknown world", "resolve",
         R"({"cloudAnchorId": "abc", "worldId": "",
             "sessionOrigin": {"position": [0,0,0], "rotation": [0,0,0,1]}, "viewpoints": []})",
         "no known world"},
    };
    for (const Case& c : cases) {
        const Reply reply = Post(c.path, c.body);
        EXPECT_EQ(reply.status, 400) << c.name;
        EXPECT_NE(reply.message.find(c.message), std::string::npos)
            << c.name << ": " << reply.message;
    }
    // Counted once after all cases, so one anchor stored by any of them fails the test.
    EXPECT_EQ(server->Database().CloudAnchorCount(), 0);
    EXPECT_EQ(server->Database().SprayCount(), 0);
}

TEST_F(CloudAnchorServiceTest, AResolveSucceedsOnceThePhoneLooksInTheResolvingPhonesSessionSpace) {
    const WirePose hostOrigin = Pose({0.5f, 0.0f, -1.0f}, Quaternion::Euler(0.0f, 20.0f, 0.0f));
    const WirePose anchorInHostSession = Pose({0.2f, 0.0f, 2.0f}, Quaternion::Euler(0, 45, 0));
    const Reply hosted = Host(anchorInHostSession, Sweep(), hostOrigin);
    ASSERT_EQ(hosted.answer.State, CloudAnchorState::Success);
    // Holds only the position: turned by the origin's rotation first, then shifted by its
    // position, about (1.37, 0, 0.81).
    const auto roomPose = hostOrigin.Rotation * anchorInHostSession.Position + hostOrigin.Position;

    // The second phone stands elsewhere: its session is turned and shifted.
    const WirePose otherOrigin = Pose({-1.0f, 0.0f, 0.5f}, Quaternion::Euler(0.0f, -60.0f, 0.0f));
    // The way back undoes those steps in reverse, shift first and then turn. It comes to about
    // (1.46, 0, -1.90) in the second phone's session, so looking along +Z misses it.
    const Vector3 anchorInOther =
        Quaternion::Inverse(otherOrigin.Rotation) * (roomPose - otherOrigin.Position);
    const Vector3 eye{0.0f, 1.4f, 0.0f};
    const WirePose lookingAway = Camera(eye, 0.0f);  // the anchor lies behind, to the right
    const Reply resolve = Resolve(hosted.answer.CloudAnchorId, {lookingAway}, otherOrigin);
    ASSERT_EQ(resolve.status, 200) << resolve.message;
    EXPECT_EQ(resolve.answer.State, CloudAnchorState::TaskInProgress);
    EXPECT_EQ(PollOperation(resolve.answer.OperationId, {lookingAway}).answer.State,
              CloudAnchorState::TaskInProgress);

    // It looks at the anchor.
    const Vector3 toAnchor = anchorInOther - eye;
    const WirePose looking{eye, Quaternion::LookRotation(toAnchor, Vector3::Up())};
    // One viewpoint that sees the anchor is enough, even beside one that does not.
    const Reply seen = PollOperation(resolve.answer.OperationId, {lookingAway, looking});
    ASSERT_EQ(seen.answer.State, CloudAnchorState::Success);
    EXPECT_EQ(seen.answer.CloudAnchorId, hosted.answer.CloudAnchorId);
    // Asserted, because the pose is dereferenced below.
    ASSERT_TRUE(seen.answer.Pose);
    EXPECT_LT(Vector3::Distance(seen.answer.Pose->Position, anchorInOther), 1e-4f);
    // Back in the room through the second phone's origin: the same rotation as hosted.
    const Quaternion roomRotation = otherOrigin.Rotation * seen.answer.Pose->Rotation;
    EXPECT_LT(Quaternion::Angle(roomRotation, hostOrigin.Rotation * anchorInHostSession.Rotation),
              0.01f);
}

TEST_F(CloudAnchorServiceTest, UnknownExpiredAndOtherWorldIdsNeverResolve) {
    const Vector3 eye{0.0f, 1.4f, 0.0f};
    // From the eye at 1.4 m to an anchor at (0, 0, 2), the place used by the hosts in this test.
    const WirePose looking{eye,
                           Quaternion::LookRotation(Vector3(0.0f, -1.4f, 2.0f), Vector3::Up())};

    // A well-formed id that nobody hosted is an outcome of the operation; only a malformed one is
    // refused with a 400.
    EXPECT_EQ(Resolve("nothing-here", {looking}).answer.State,
              CloudAnchorState::ErrorResolvingCloudIdNotFound);

    const Reply oneDay = Host(Pose({0.0f, 0.0f, 2.0f}), Sweep(), {}, "LivingRoom", 1);
    // One second before the end of its single day the anchor still resolves. At exactly 86,400
    // seconds it is gone, so the end of the lifetime is exclusive.
    now += Day - 1;
    EXPECT_EQ(Resolve(oneDay.answer.CloudAnchorId, {looking}).answer.State,
              CloudAnchorState::Success);
    now += 1;
    EXPECT_EQ(Resolve(oneDay.answer.CloudAnchorId, {looking}).answer.State,
              CloudAnchorState::ErrorResolvingCloudIdNotFound);

    // Hosted after the clock was moved, so its own lifetime starts from the later time.
    const std::string living = HostedId();
    const Reply elsewhere = Resolve(living, {looking}, {}, "StreetCorner");
    // Being in the wrong world is no error: the operation just goes on without finding anything,
    // however often the phone looks.
    EXPECT_EQ(elsewhere.answer.State, CloudAnchorState::TaskInProgress);
    EXPECT_EQ(PollOperation(elsewhere.answer.OperationId, {looking, looking}).answer.State,
              CloudAnchorState::TaskInProgress)
        << "the same view in another world does not localise";
}

TEST_F(CloudAnchorServiceTest, AnAnchorResolvesAfterTheServerRestarts) {
    // Hosted by the first server and resolved by the next, so the anchor has to come from what was
    // stored and not from an operation in memory.
    const std::string id = HostedId();
    Restart();
    const WirePose looking{{0.0f, 1.4f, 0.0f},
                           Quaternion::LookRotation(Vector3(0.0f, -1.4f, 2.0f), Vector3::Up())};
    const Reply reply = Resolve(id, {looking});
    EXPECT_EQ(reply.answer.State, CloudAnchorState::Success);
}

TEST_F(CloudAnchorServiceTest, AnAdminsFaultsEndTheNextRequestsAndOthersMayNotSetThem) {
    // Alice's token is valid but not an admin's, hence 403 and not the 401 given without a token.
    EXPECT_EQ(SetFault(R"({"operation": "host", "state": "ErrorInternal"})", AliceToken).status,
              403);
    ASSERT_EQ(
        SetFault(R"({"operation": "host", "state": "ErrorHostingServiceUnavailable", "count": 2})")
            .status,
        200);
    // Gives no count, so it applies to a single request. It waits for a resolve and is not used up
    // by the hosts in between.
    ASSERT_EQ(SetFault(R"({"operation": "resolve", "state": "ErrorNotAuthorized"})").status, 200);

    for (int i = 0; i < 2; ++i) {
        const Reply reply = Host(Pose({0.0f, 0.0f, 2.0f}), Sweep());
        EXPECT_EQ(reply.answer.State, CloudAnchorState::ErrorHostingServiceUnavailable);
    }
    EXPECT_EQ(server->Database().CloudAnchorCount(), 0);
    const std::string id = HostedId();  // the faults are used up
    EXPECT_EQ(Resolve(id, Sweep()).answer.State, CloudAnchorState::ErrorNotAuthorized);
    EXPECT_EQ(Resolve(id, Sweep()).answer.State, CloudAnchorState::Success);

    // Refused fault bodies, and the admin's clearing.
    for (const char* body :
         {R"({"operation": "host", "state": "Success"})",
          R"({"operation": "host", "state": "TaskInProgress"})",
          R"({"operation": "rehost", "state": "ErrorInternal"})", R"({"operation": "host"})",
          R"({"operation": "host", "hangSeconds": 1000})"}) {
        EXPECT_EQ(SetFault(body).status, 400) << body;
    }
    // Set again so that there is something to clear. The host at the end succeeds only if the
    // admin's delete removed it.
    ASSERT_EQ(SetFault(R"({"operation": "host", "state": "ErrorInternal"})").status, 200);
    EXPECT_EQ(
        client->Delete(std::string(CloudAnchorService::Prefix) + "admin/faults", Bearer(AliceToken))
            ->status,
        403);
    EXPECT_EQ(
        client->Delete(std::string(CloudAnchorService::Prefix) + "admin/faults", Bearer(AdminToken))
            ->status,
        200);
    EXPECT_EQ(Host(Pose({0.0f, 0.0f, 2.0f}), Sweep()).answer.State, CloudAnchorState::Success);
}

TEST_F(CloudAnchorServiceTest, AHangHoldsTheNextAnswerWhileOthersAreServed) {
    // Capturing starts before the request is sent, so the message about the hold cannot be missed.
    engine::ScopedLogCapture log;
    // Without a count the hang holds one resolve only, which leaves the second phone free. Hosting
    // the anchor next does not use it up.
    ASSERT_EQ(SetFault(R"({"operation": "resolve", "hangSeconds": 120})").status, 200);
    const std::string id = HostedId();
    const auto resolveBody = [&] {
        Protocol::ResolveRequest request;
        request.CloudAnchorId = id;
        request.WorldId = "LivingRoom";
        request.Viewpoints = Sweep();
        return Protocol::ToJson(request);
    };
    const std::string path = std::string(CloudAnchorService::Prefix) + "resolve";
    std::atomic<bool> answered{false};
    std::thread held([&] {
        httplib::Client phone(server->Origin());
        (void)phone.Post(path, Bearer(AliceToken), resolveBody(), "application/json");
        // Set when the call returns, with an answer or without one, as stopping the server may cut
        // it off.
        answered = true;
    });
    // The message shows that the first phone has taken the fault. Sending the second request
    // earlier could let that one be held instead.
    while (!log.Contains("Holding the answer for 120 s")) {
        std::this_thread::yield();
    }
    // Another phone, on a connection of its own, is answered meanwhile.
    httplib::Client other(server->Origin());
    auto result = other.Post(path, Bearer(BobToken), resolveBody(), "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(Protocol::ReadOperationAnswer(Protocol::ReadEnvelope(result->body).DataJson).State,
              CloudAnchorState::Success);
    EXPECT_FALSE(answered) << "the held answer came back before its time";
    // Has to come before the join, which would otherwise wait for the hold to run out.
    server->Stop();  // ends the hold
    held.join();
    EXPECT_TRUE(answered);
}

TEST_F(CloudAnchorServiceTest, FaultsFromTheCommandLineApplyFromTheStart) {
    const std::vector<std::string> arguments = {"--data",
                                                dataDir.string(),
                                                "--token",
                                                AliceToken,
                                                "--cloud-anchor-fault",
                                                "host:ErrorResourceExhausted",
                                                "--cloud-anchor-fault",
                                                "resolve:hang=0.01",
                                                "--anchor-hosting-seconds",
                                                "0",
                                                "--anchor-resolving-seconds",
                                                "0"};
    // Replaces all the options, including the fixture's clocks and zero waiting times. That is why
    // the arguments name the data directory and set both times to 0 again.
    options = ParseDevServerOptions(arguments);
    // Asserted, as the next line reads the second element.
    ASSERT_EQ(options.CloudAnchorFaults.size(), 2u);
    EXPECT_EQ(options.CloudAnchorFaults[1].HangSeconds, 0.01);
    Restart();
    EXPECT_EQ(Host(Pose({0.0f, 0.0f, 2.0f}), Sweep()).answer.State,
              CloudAnchorState::ErrorResourceExhausted);
    // The fault from the command line is used up by one host, like one set by an admin without a
    // count.
    EXPECT_EQ(Host(Pose({0.0f, 0.0f, 2.0f}), Sweep()).answer.State, CloudAnchorState::Success);

    // An operation without a fault, a state that is no error, a hang of zero, a hang that is no
    // number, and an unknown operation.
    for (const char* argument :
         {"host", "host:Success", "resolve:hang=0", "resolve:hang=x", "land:ErrorInternal"}) {
        const std::vector<std::string> bad = {"--cloud-anchor-fault", argument};
        EXPECT_THROW((void)ParseDevServerOptions(bad), OptionsError) << argument;
    }
}

TEST_F(CloudAnchorServiceTest, OperationsNeedATokenAndBelongToTheirUser) {
    const Reply hosted = Host(Pose({0.0f, 0.0f, 2.0f}), Sweep());
    // The empty body would be refused too, so the 401 shows that the token is checked before the
    // body.
    EXPECT_EQ(Post("host", "{}", "").status, 401);
    // Bob gets the same 404 as for an id that does not exist, so the status does not tell him that
    // the operation is there.
    EXPECT_EQ(PollOperation(hosted.answer.OperationId, {}, std::nullopt, BobToken).status, 404);
    EXPECT_EQ(PollOperation("0123abcd").status, 404);
    EXPECT_EQ(PollOperation(hosted.answer.OperationId).answer.State, CloudAnchorState::Success);
}

}  // namespace
}  // namespace trelk::devserver::testing
