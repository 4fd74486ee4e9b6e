// The desktop cloud anchor client on the simulated phone against the devserver's service over
// loopback: what it keeps as the map, when states change, how each failure ends, that a held
// answer blocks no frame, and that a resolve polls at most once a frame.

#include "engine/base/log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "platform/anchors/ArCloudAnchor.h"
#include "platform/anchors/DesktopCloudAnchorClient.h"
#include "platform/ar/ArAnchor.h"
#include "platform/ar/ArAnchorManager.h"
#include "tests/platform/anchors/CloudAnchorTestSupport.h"
#include "tests/platform/ar/ArTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace platform::testing {
namespace {

using engine::Vector3;

// The anchor on the living room's floor, in front of the door.
const Vector3 FloorPoint{0.0f, 0.0f, 0.3f};

// Each test calls Build(), which installs a client and creates a simulated phone in the living
// room. The service runs in the same process, so its log lines reach `log` and its database can be
// read directly.
class DesktopCloudAnchorClientTest : public ::testing::Test {
protected:
    // The service empties this folder before using it, so it must be the test's own. `scratch` is
    // declared ahead of `service` because its path is needed here.
    DesktopCloudAnchorClientTest() : service(scratch.Path()) {}
    ~DesktopCloudAnchorClientTest() override {
        // The scene holds the client, so it goes before the installation is withdrawn. The service
        // is a member and outlives both.
        scene.reset();
        DesktopCloudAnchorClient::Uninstall();
    }

    // The phone at the door, with a client installed as an entry point installs it.
    void Build(DesktopCloudAnchorSettings settings) {
        // Must come before the scene is created: the installed client is added while the session
        // objects are built, and a later installation would miss them.
        DesktopCloudAnchorClient::Install(std::move(settings));
        scene = std::make_unique<ArScene>(LivingRoom(), NoImage(Viewpoint(LivingRoom(), "Door")));
        // Borrowed from the scene's origin object, and valid only as long as `scene`.
        client = scene->objects.origin->GetComponent<DesktopCloudAnchorClient>().Get();
        ASSERT_NE(client, nullptr) << "the installed client joins the session objects";
        // Hosting and resolving are refused without tracking, so no test starts before the session
        // has it.
        ASSERT_TRUE(Run([&] { return scene->objects.session->IsTracking(); }));
    }
    void Build() { Build(service.ClientSettings()); }

    // At 60 frames a second the default limit is ten simulated seconds. The result is false when
    // the limit runs out first.
    bool Run(const std::function<bool()>& done, int frames = 600) {
        return scene->runtime->RunUntil(done, frames);
    }
    SimulatedArDevice& Device() { return *scene->device; }
    ArAnchorManager& Anchors() { return *scene->objects.origin->GetComponent<ArAnchorManager>(); }

    // A local anchor at a room point, known to the session.
    ArAnchor& AnchorAt(Vector3 roomPoint) {
        // Tests name points in the room, while anchors are placed in session space, so the pose is
        // converted first.
        const Pose session = Device().RoomToSession({roomPoint, engine::Quaternion::Identity()});
        auto object = engine::GameObject::Create("SessionAnchor");
        object->GetTransform().SetPositionAndRotation(session.position, session.rotation);
        ArAnchor& anchor = *object->AddComponent<ArAnchor>();
        // The session takes the anchor up in a later frame. Until then, hosting it is refused.
        EXPECT_TRUE(Run([&] { return anchor.IsRegistered(); }));
        return anchor;
    }
    // Turns the camera on the spot, reaching yaws of 0, 37, 0, -37 and 0 degrees at 0, 0.75, 1.5,
    // 2.25 and 3 seconds. That takes 180 frames, and five more let the path run out. It gives the
    // map the varied views that hosting needs.
    void SweepAround(Vector3 roomPoint) {
        const Pose start = Device().CameraRoomPose();
        Device().SetCameraPath(Sweep(start.position, roomPoint, 3.0f));
        scene->runtime->RunFrames(3 * 60 + 5);
    }
    // True for any final state, failures included, so callers still have to check which one it
    // was.
    bool UntilDone(const ArCloudAnchor& anchor) {
        return Run([&] { return anchor.State() != CloudAnchorState::TaskInProgress; });
    }

    engine::ScopedLogCapture log;
    engine::testing::ScratchFolder scratch;
    LocalCloudAnchorService service;
    std::unique_ptr<ArScene> scene;
    DesktopCloudAnchorClient* client = nullptr;
};

TEST_F(DesktopCloudAnchorClientTest, TheMapKeepsTrackedCameraPosesForItsWindowAndForgetsResets) {
    DesktopCloudAnchorSettings settings = service.ClientSettings();
    settings.MapWindowSeconds = 1.0f;
    settings.MapSampleSeconds = 0.1f;
    Build(settings);
    // Two seconds, twice the window, so the map is full and has already dropped its oldest
    // samples.
    scene->runtime->RunFrames(120);
    const std::vector<Pose> full = client->MapViewpoints();
    // A one-second window sampled every 0.1 s holds 10 samples, or 11 when both ends fall inside
    // it.
    EXPECT_GE(full.size(), 10u);
    EXPECT_LE(full.size(), 11u) << "one sample a tenth of a second, for one second";
    EXPECT_EQ(full.back(), Device().CameraPose());

    // While tracking is lost nothing new is kept, and the old samples age out.
    Device().SetTrackingTimeline({{0.0f, TrackingPhase::Lost}});
    // 90 frames are 1.5 s, longer than the window, so even the newest sample from before the loss
    // has expired.
    scene->runtime->RunFrames(90);
    EXPECT_TRUE(client->MapViewpoints().empty());

    Device().SetTrackingTimeline({});
    scene->runtime->RunFrames(30);
    EXPECT_FALSE(client->MapViewpoints().empty());
    scene->objects.session->Reset();
    // One frame can add one sample of the new space at most, so a larger map would still hold
    // poses from the old one.
    scene->runtime->Step();
    EXPECT_LE(client->MapViewpoints().size(), 1u) << "a new session space starts a new map";

    const Pose added{{1.0f, 2.0f, 3.0f}, engine::Quaternion::Identity()};
    // Goes straight into the map, without waiting for the next sampling moment or moving the
    // camera.
    client->AddMapViewpoint(added);
    EXPECT_EQ(client->MapViewpoints().back(), added);
}

TEST_F(DesktopCloudAnchorClientTest, HostingAfterASweepSucceedsInALaterFrameAtTheAnchorsPose) {
    Build();
    ArAnchor& anchor = AnchorAt(FloorPoint);
    SweepAround(FloorPoint);
    ArCloudAnchor* cloudAnchor = client->HostCloudAnchor(Anchors(), anchor, 365);
    ASSERT_NE(cloudAnchor, nullptr);
    // The outcome is not decided inside the call, so callers can still attach to the returned
    // anchor before it changes state.
    EXPECT_EQ(cloudAnchor->State(), CloudAnchorState::TaskInProgress);
    // As a child of the manager's object, the anchor has a local pose that can be compared with
    // the device's session pose below.
    EXPECT_EQ(&cloudAnchor->GetTransform().Parent()->GetGameObject(), &Anchors().GetGameObject());
    ASSERT_TRUE(UntilDone(*cloudAnchor));

    ASSERT_EQ(cloudAnchor->State(), CloudAnchorState::Success);
    const std::string id = cloudAnchor->CloudAnchorId();
    const Pose local{cloudAnchor->GetTransform().LocalPosition(),
                     cloudAnchor->GetTransform().LocalRotation()};
    const std::optional<Pose> expected = Device().AnchorPose(anchor.GetTrackableId());
    ASSERT_TRUE(expected);
    EXPECT_LT(Vector3::Distance(local.position, expected->position), 1e-5f);
    EXPECT_LT(engine::Quaternion::Angle(local.rotation, expected->rotation), 0.01f);
    // The component is added on success only; the test without a sweep finds none.
    EXPECT_NE(cloudAnchor->GetComponent<ArAnchor>(), nullptr) << "the session tracks it now";
    // Read from the service's database rather than through the client, to show what was really
    // stored.
    const auto stored = service.server->Database().FindCloudAnchor(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->World, "LivingRoom");
    EXPECT_EQ(stored->LifetimeDays, 365);
    // The service keeps the position in room coordinates, so it is compared with FloorPoint and
    // not with the session pose used above.
    EXPECT_LT(Vector3::Distance({stored->Position[0], stored->Position[1], stored->Position[2]},
                                FloorPoint),
              1e-4f);
}

TEST_F(DesktopCloudAnchorClientTest, HostingWithoutASweepEndsInTheDatasetState) {
    Build();
    ArAnchor& anchor = AnchorAt(FloorPoint);
    // A second of standing still fills the map with samples, but all of them show the same view,
    // which is not enough to host from.
    scene->runtime->RunFrames(60);
    ArCloudAnchor* cloudAnchor = client->HostCloudAnchor(Anchors(), anchor, 365);
    ASSERT_NE(cloudAnchor, nullptr);
    ASSERT_TRUE(UntilDone(*cloudAnchor));
    EXPECT_EQ(cloudAnchor->State(), CloudAnchorState::ErrorHostingDatasetProcessingFailed);
    EXPECT_EQ(cloudAnchor->GetComponent<ArAnchor>(), nullptr);
    // A failed hosting leaves no record behind.
    EXPECT_EQ(service.server->Database().CloudAnchorCount(), 0);
}

TEST_F(DesktopCloudAnchorClientTest, RequestsItCannotMakeAreRefusedAtOnce) {
    Build();
    ArAnchor& anchor = AnchorAt(FloorPoint);
    // 0 and 366 lie just outside the accepted range of days and throw, as a caller's mistake. The
    // refusals below depend on the session or the settings and return null instead.
    EXPECT_THROW((void)client->HostCloudAnchor(Anchors(), anchor, 0), std::invalid_argument);
    EXPECT_THROW((void)client->HostCloudAnchor(Anchors(), anchor, 366), std::invalid_argument);
    EXPECT_EQ(client->ResolveCloudAnchorId(Anchors(), ""), nullptr);

    // An anchor the session does not know yet.
    auto fresh = engine::GameObject::Create("Fresh")->AddComponent<ArAnchor>();
    EXPECT_EQ(client->HostCloudAnchor(Anchors(), *fresh, 365), nullptr);

    Device().SetTrackingTimeline({{0.0f, TrackingPhase::Lost}});
    // The lost phase takes effect with the next frame.
    scene->runtime->Step();
    EXPECT_EQ(client->HostCloudAnchor(Anchors(), anchor, 365), nullptr);
    EXPECT_EQ(client->ResolveCloudAnchorId(Anchors(), "abc"), nullptr);
    Device().SetTrackingTimeline({});
    // Tracking has to be back, or the next refusal could be put down to its loss instead of the
    // empty settings.
    ASSERT_TRUE(Run([&] { return scene->objects.session->IsTracking(); }));

    client->Configure({});
    EXPECT_EQ(client->HostCloudAnchor(Anchors(), anchor, 365), nullptr);
    EXPECT_TRUE(log.Contains("no cloud anchor service is configured"));
    EXPECT_EQ(service.server->Database().CloudAnchorCount(), 0);
}

TEST_F(DesktopCloudAnchorClientTest, EachFailureOfTheExchangeEndsItsOperation) {
    // Nothing listens here any more.
    DesktopCloudAnchorSettings gone = service.ClientSettings();
    // The settings were taken first because they read the server's address; the copy still points
    // to it after the server has gone.
    service.server.reset();
    Build(gone);
    ArAnchor& anchor = AnchorAt(FloorPoint);
    ArCloudAnchor* hosting = client->HostCloudAnchor(Anchors(), anchor, 365);
    ArCloudAnchor* resolving = client->ResolveCloudAnchorId(Anchors(), "abc123");
    // The space and the slash make this id malformed. It ends as not found although no service is
    // there to say so, while the well-formed "abc123" fails on the connection.
    ArCloudAnchor* malformed = client->ResolveCloudAnchorId(Anchors(), "not/an id");
    ASSERT_TRUE(hosting && resolving && malformed);
    EXPECT_EQ(malformed->State(), CloudAnchorState::TaskInProgress) << "never inside the call";
    ASSERT_TRUE(UntilDone(*hosting) && UntilDone(*resolving) && UntilDone(*malformed));
    // The same dead connection ends differently by operation: hosting has a state for an
    // unavailable service, and resolving reports an internal error.
    EXPECT_EQ(hosting->State(), CloudAnchorState::ErrorHostingServiceUnavailable);
    EXPECT_EQ(resolving->State(), CloudAnchorState::ErrorInternal);
    EXPECT_EQ(malformed->State(), CloudAnchorState::ErrorResolvingCloudIdNotFound);

    // A token the service does not know.
    service.Start();
    // The restarted server may listen on another port, so the settings are taken afresh and not
    // reused from `gone`.
    client->Configure(service.ClientSettings("someone-else"));
    ArCloudAnchor* refused = client->ResolveCloudAnchorId(Anchors(), "abc123");
    ASSERT_TRUE(UntilDone(*refused));
    EXPECT_EQ(refused->State(), CloudAnchorState::ErrorNotAuthorized);
    EXPECT_TRUE(log.Contains("Resolving ends in ErrorNotAuthorized"));
    EXPECT_FALSE(log.Contains("someone-else")) << "the token is never logged";
}

TEST_F(DesktopCloudAnchorClientTest, AHeldAnswerBlocksNoFrame) {
    Build();
    httplib::Client admin(service.server->Origin());
    // Tells the service to hold its answer to a host request for 120 s, far longer than the test
    // should run. This needs the admin token, not the phone's.
    auto fault =
        admin.Post("/cloud-anchors/admin/faults", {{"Authorization", "Bearer " + AdminToken}},
                   R"({"operation": "host", "hangSeconds": 120})", "application/json");
    ASSERT_TRUE(fault && fault->status == 200);
    ArAnchor& anchor = AnchorAt(FloorPoint);
    SweepAround(FloorPoint);
    ArCloudAnchor* cloudAnchor = client->HostCloudAnchor(Anchors(), anchor, 365);
    ASSERT_NE(cloudAnchor, nullptr);
    // Waits for the service's own log line, so the frames below run while the request is known to
    // be held.
    ASSERT_TRUE(Run([&] { return log.Contains("Holding the answer for 120 s"); }));
    // Frames go on while the answer is held; had a frame waited for it, the hold would be over.
    scene->runtime->RunFrames(120);
    EXPECT_EQ(cloudAnchor->State(), CloudAnchorState::TaskInProgress);
    EXPECT_EQ(client->PendingOperationCount(), 1u);
    service.server->Stop();  // ends the hold
    // Only the end of the operation matters here, so the state it ends in is left unchecked.
    ASSERT_TRUE(UntilDone(*cloudAnchor));
}

TEST_F(DesktopCloudAnchorClientTest, AResolvePollsAtMostOnceAFrameUntilThePhoneLooks) {
    DesktopCloudAnchorSettings settings = service.ClientSettings();
    // The sweep takes 3 s, so it still fits in the window when hosting starts.
    settings.MapWindowSeconds = 3.5f;  // the sweep, and little more
    Build(settings);
    ArAnchor& anchor = AnchorAt(FloorPoint);
    SweepAround(FloorPoint);
    ArCloudAnchor* hosted = client->HostCloudAnchor(Anchors(), anchor, 365);
    ASSERT_NE(hosted, nullptr);
    ASSERT_TRUE(UntilDone(*hosted));
    ASSERT_EQ(hosted->State(), CloudAnchorState::Success);

    // Turned away for longer than the map remembers, the phone cannot localise.
    const Pose eye = Device().CameraRoomPose();
    Device().SetCameraPose(LookingAt(eye.position, FloorPoint, 180.0f));
    // Four seconds exceed the window of 3.5 s, so nothing seen during the sweep is left to
    // localise with.
    scene->runtime->RunFrames(4 * 60);
    // Counts the poll requests in the log. Hosting may have added some of its own, so the test
    // compares against `before` and not against zero.
    const auto polls = [&] {
        const std::vector<std::string> lines = log.Texts();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("POST /cloud-anchors/operations/") != std::string::npos;
        });
    };
    const auto before = polls();
    ArCloudAnchor* resolving = client->ResolveCloudAnchorId(Anchors(), hosted->CloudAnchorId());
    ASSERT_NE(resolving, nullptr);
    // It keeps asking while it cannot see, one request a frame at most (the answers take
    // several of these quick frames to come back).
    int frames = -1;
    ASSERT_TRUE(Run(
        [&] {
            // Counts the checks. Starting from -1 leaves out the first one, so after the sixth
            // check the count is 5, the number of steps between them.
            ++frames;
            return polls() - before >= 5;
        },
        20000));
    // With five polls seen, at least five frames must have passed; two requests in one frame could
    // push the polls above the count.
    EXPECT_LE(polls() - before, frames);
    // Failing to localise is no error: the operation stays open until the phone sees the place.
    EXPECT_EQ(resolving->State(), CloudAnchorState::TaskInProgress);

    // Facing the point again from the same spot is enough to resolve; unlike hosting, it needs no
    // sweep.
    Device().SetCameraPose(LookingAt(eye.position, FloorPoint));
    ASSERT_TRUE(UntilDone(*resolving));
    ASSERT_EQ(resolving->State(), CloudAnchorState::Success);
    const std::optional<Pose> expected = Device().AnchorPose(anchor.GetTrackableId());
    ASSERT_TRUE(expected);
    EXPECT_LT(Vector3::Distance(resolving->GetTransform().LocalPosition(), expected->position),
              1e-4f);
    EXPECT_EQ(resolving->CloudAnchorId(), hosted->CloudAnchorId());
}

}  // namespace
}  // namespace platform::testing
