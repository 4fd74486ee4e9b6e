// PersistentCloudAnchorsManager against a scripted cloud anchor client, on the simulated phone's
// session: which signals each outcome gives (and with which texts), when the client is asked,
// which pending object is watched, the order within a frame, and the editor short-circuits.

#include "engine/base/Time.h"
#include "engine/di/DiContext.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Transform.h"
#include "engine/ui/LocalizationTable.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/ar/PersistentCloudAnchorsManager.h"
#include "module/core/SignalsInstaller.h"
#include "module/core/TrelkSignals.h"
#include "module/core/TrelkUtils.h"
#include "platform/anchors/ArCloudAnchor.h"
#include "platform/anchors/ICloudAnchorClient.h"
#include "platform/ar/ArAnchor.h"
#include "platform/ar/ArAnchorManager.h"
#include "platform/ar/ArSession.h"
#include "platform/ar/ArSessionObjects.h"
#include "platform/ar/ArSessionOrigin.h"
#include "platform/ar/simulated/SimulatedArDevice.h"
#include "tests/module/ar/ArModuleTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace trelk::testing {
namespace {

using platform::ArCloudAnchor;
using platform::CloudAnchorState;
namespace Signals = TrelkSignals::CloudAnchors;

// Answers every request as the test sets it up and remembers what it was asked.
class ScriptedCloudAnchorClient final : public engine::Component,
                                        public platform::ICloudAnchorClient {
public:
    // Object hands out a cloud anchor whose state the test then sets itself, Null stands for a
    // refused request and Throw for a client that fails with an exception.
    enum class Answer { Object, Null, Throw };

    ArCloudAnchor* HostCloudAnchor(platform::ArAnchorManager& /*manager*/,
                                   platform::ArAnchor& anchor, int lifetimeDays) override {
        // Recorded before the answer is made, so refused and throwing requests are counted as
        // well. The new object takes the local anchor's position and has an empty id until the
        // test gives it one.
        hostLifetimes.push_back(lifetimeDays);
        return Make(hostAnswer, anchor.GetTransform().Position(), {});
    }
    ArCloudAnchor* ResolveCloudAnchorId(platform::ArAnchorManager& /*manager*/,
                                        const std::string& cloudAnchorId) override {
        // The id is noted before answering, so this list shows which requests reached the client
        // and in what order, whatever came of them.
        resolvedIds.push_back(cloudAnchorId);
        return Make(resolveAnswer, {}, cloudAnchorId);
    }
    void AddMapViewpoint(const platform::Pose& /*pose*/) override {}

    Answer hostAnswer = Answer::Object;
    Answer resolveAnswer = Answer::Object;
    std::vector<int> hostLifetimes;
    std::vector<std::string> resolvedIds;
    // Every object handed out, in order.
    std::vector<engine::Handle<ArCloudAnchor>> made;

private:
    // Only the Object answer adds to made, so an index there counts the cloud anchors handed out
    // and not the requests. Each one changes state only when a test calls SetState, which is how a
    // test picks the frame in which an operation ends.
    ArCloudAnchor* Make(Answer answer, engine::Vector3 position, const std::string& id) {
        if (answer == Answer::Throw) {
            throw std::runtime_error("the service is not configured");
        }
        if (answer == Answer::Null) {
            return nullptr;
        }
        auto object = engine::GameObject::Create("CloudAnchor");
        object->GetTransform().SetPosition(position);
        auto anchor = object->AddComponent<ArCloudAnchor>();
        anchor->SetCloudAnchorId(id);
        made.push_back(anchor);
        return anchor.Get();
    }
};

// One signal as received: which, its texts, its transform, and the frame it came in.
struct Received {
    // Fields a signal does not carry stay empty or null: a host failure has no id, and a resolve
    // success has only a transform.
    std::string signal;
    std::string id;
    std::string error;
    engine::Transform* transform = nullptr;
    // Lets a test tell two signals sent in one frame from two sent in neighbouring frames.
    int64_t frame = 0;
};

// Puts a real manager between a scripted client and a simulated session. The four outcome signals
// are written to one list, so their order across kinds can be checked, and a signal that should
// not have come shows up as an extra entry. The manager itself is made only by Start, which lets a
// test set up tracking, the editor flag or settings first.
class PersistentCloudAnchorsManagerTest : public ::testing::Test {
protected:
    PersistentCloudAnchorsManagerTest() {
        platform::SimulatedArDeviceOptions options;
        // These tests look at tracking and anchors and never at a picture, so the camera image is
        // not drawn.
        options.RenderCameraImage = false;
        options.StartPose = Viewpoint(LivingRoom(), "Door");
        device = std::make_unique<platform::SimulatedArDevice>(LivingRoom(), options);
        objects = platform::CreateArSessionObjects();
        objects.session->SetDevice(device.get());
        client = engine::GameObject::Create("CloudAnchorClient")
                     ->AddComponent<ScriptedCloudAnchorClient>()
                     .Get();
        // The signals are installed on the bus before the first subscription to them.
        SignalsInstaller::Install(bus);
        subscriptions.push_back(bus.Subscribe<Signals::CloudAnchorHostSuccessSignal>(
            [this](const Signals::CloudAnchorHostSuccessSignal& s) {
                received.push_back(
                    {"HostSuccess", s.CloudAnchorId, "", s.CloudAnchorTransform, Frame()});
            }));
        subscriptions.push_back(bus.Subscribe<Signals::CloudAnchorHostFailureSignal>(
            [this](const Signals::CloudAnchorHostFailureSignal& s) {
                received.push_back({"HostFailure", "", s.Error, nullptr, Frame()});
            }));
        subscriptions.push_back(bus.Subscribe<Signals::CloudAnchorResolveSuccessSignal>(
            [this](const Signals::CloudAnchorResolveSuccessSignal& s) {
                received.push_back({"ResolveSuccess", "", "", s.CloudAnchorTransform, Frame()});
            }));
        subscriptions.push_back(bus.Subscribe<Signals::CloudAnchorResolveFailureSignal>(
            [this](const Signals::CloudAnchorResolveFailureSignal& s) {
                received.push_back({"ResolveFailure", s.CloudAnchorId, s.Error, nullptr, Frame()});
            }));
    }
    // The order matters. The scene goes first, because its manager uses the client, the session
    // and the anchor manager; the session objects follow, and the runtime goes last because the
    // scene was given its loop. The editor flag is static and would otherwise stay set for later
    // tests.
    ~PersistentCloudAnchorsManagerTest() override {
        TrelkUtils::SetIsEditor(false);
        scene.reset();
        objects = {};
        runtime.reset();
    }

    // The manager in a scene context of its own, as the AR scenes wire it.
    void Start(const engine::LocalizationTable* localization = nullptr) {
        // A context of its own lets a test end the manager early by resetting scene, while the
        // session, the client and the bus live on.
        scene = std::make_unique<engine::DiContext>("Scene", nullptr, &runtime->Loop());
        auto& anchors = *objects.origin->GetComponent<platform::ArAnchorManager>();
        scene->BindInstance(std::make_unique<PersistentCloudAnchorsManager>(
            &anchors, client, objects.session.Get(), bus, settings, arAnalytics, localization));
        scene->Build();
        // A plain pointer into the scene's context: it is valid only for as long as scene is.
        manager = &scene->Resolve<PersistentCloudAnchorsManager>();
    }

    bool UntilTracking() {
        return runtime->RunUntil([&] { return objects.session->IsTracking(); });
    }
    // A local anchor on an object of its own at `position`.
    platform::ArAnchor* MakeAnchor(engine::Vector3 position = {0.0f, 0.0f, 1.0f}) {
        auto object = engine::GameObject::Create("SessionAnchor");
        object->GetTransform().SetPosition(position);
        return object->AddComponent<platform::ArAnchor>().Get();
    }
    [[nodiscard]] static int64_t Frame() { return engine::Time::FrameCount(); }

    // Declared before the other members, so it is already capturing while they are made and is the
    // last of them to go.
    engine::ScopedLogCapture log;
    // Held by pointer so that the destructor can end it at a chosen moment, after the scene and
    // the session objects.
    std::unique_ptr<engine::testing::Runtime> runtime =
        std::make_unique<engine::testing::Runtime>();
    std::unique_ptr<platform::SimulatedArDevice> device;
    platform::ArSessionObjects objects;
    ScriptedCloudAnchorClient* client = nullptr;
    engine::SignalBus bus;
    std::vector<Received> received;
    std::vector<engine::Connection> subscriptions;
    AppSettings settings;
    RecordingAnalytics analytics;
    ArAnalyticsManager arAnalytics{analytics};
    std::unique_ptr<engine::DiContext> scene;
    PersistentCloudAnchorsManager* manager = nullptr;
};

TEST_F(PersistentCloudAnchorsManagerTest,
       HostingServiceUnavailableGivesOneFailureOneEventAndIdles) {
    Start();
    ASSERT_TRUE(UntilTracking());
    manager->HostPersistentCloudAnchor(MakeAnchor());
    // No frame has run since the request, so hosting asks the client within the call itself.
    ASSERT_EQ(client->made.size(), 1u);
    EXPECT_EQ(manager->PendingHostingCloudAnchor(), client->made[0].Get());
    EXPECT_TRUE(log.Contains("[TRELK] Starting anchor hosting"));
    EXPECT_TRUE(log.Contains("[TRELK] Assigned pending cloud anchor for hosting"));
    runtime->RunFrames(30);
    EXPECT_TRUE(received.empty()) << "nothing while the task is in progress";

    client->made[0]->SetState(CloudAnchorState::ErrorHostingServiceUnavailable);
    // Many frames for a single expected signal: the ended state stays on the object, and the
    // manager must report it once and then stop watching.
    runtime->RunFrames(30);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].signal, "HostFailure");
    // A hosting failure gives the bare name of the state. A resolving failure puts "CloudAnchor"
    // in front of it, as the next test shows.
    EXPECT_EQ(received[0].error, "ErrorHostingServiceUnavailable");
    ASSERT_EQ(analytics.Count("failed_to_host_cloud_anchor"), 1);
    const AnalyticsValue* error = analytics.events.back().data->Find("error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(std::get<std::string>(*error), "ErrorHostingServiceUnavailable");
    EXPECT_EQ(manager->PendingHostingCloudAnchor(), nullptr);
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error,
                     "Failed to host Cloud Anchor with error: ErrorHostingServiceUnavailable"));
}

TEST_F(PersistentCloudAnchorsManagerTest, ResolvingIdNotFoundGivesOneFailureWithTheIdAndNoEvent) {
    Start();
    manager->StartResolvingCloudAnchor("ua-7f3");
    // Tracking is not awaited beforehand, because the manager holds the resolve back until the
    // session tracks. The wait for the client's first object covers both.
    ASSERT_TRUE(runtime->RunUntil([&] { return !client->made.empty(); }));
    EXPECT_TRUE(log.Contains(
        "[PersistentCloudAnchorsManager] StartResolvingCloudAnchor with CloudAnchorId: ua-7f3"));
    EXPECT_TRUE(log.Contains("Attempting to resolve Cloud Anchor with ID: ua-7f3"));
    client->made[0]->SetState(CloudAnchorState::ErrorResolvingCloudIdNotFound);
    runtime->RunFrames(30);

    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].signal, "ResolveFailure");
    EXPECT_EQ(received[0].id, "ua-7f3");
    EXPECT_EQ(received[0].error, "CloudAnchorErrorResolvingCloudIdNotFound");
    EXPECT_EQ(manager->PendingResolvingCloudAnchor(), nullptr);
    EXPECT_EQ(analytics.events.size(), 0u) << "resolving failures are not analytics events";
}

TEST_F(PersistentCloudAnchorsManagerTest, SuccessesCarryTheCloudAnchorObjectAndTheNewId) {
    Start();
    ASSERT_TRUE(UntilTracking());
    manager->HostPersistentCloudAnchor(MakeAnchor({0.5f, 0.0f, 1.5f}));
    manager->StartResolvingCloudAnchor("other-id");
    ASSERT_TRUE(runtime->RunUntil([&] { return client->made.size() == 2; }));
    ArCloudAnchor& hosted = *client->made[0];
    ArCloudAnchor& resolved = *client->made[1];
    // The id is set before the state, because the signal is sent as soon as the manager sees
    // Success and has to carry the new id.
    hosted.SetCloudAnchorId("new-id");
    hosted.SetState(CloudAnchorState::Success);
    runtime->Step();
    resolved.SetState(CloudAnchorState::Success);
    runtime->Step();

    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].signal, "HostSuccess");
    EXPECT_EQ(received[0].id, "new-id");
    // The transform is that of the cloud anchor object and not of the local anchor that was passed
    // in.
    EXPECT_EQ(received[0].transform, &hosted.GetTransform());
    EXPECT_EQ(received[1].signal, "ResolveSuccess");
    EXPECT_EQ(received[1].transform, &resolved.GetTransform());
    EXPECT_TRUE(log.Contains("Succeeded to host Cloud Anchor with ID: new-id"));
    EXPECT_TRUE(log.Contains("Succeeded to resolve Cloud Anchor with ID: other-id"));
    EXPECT_EQ(analytics.events.size(), 0u);
}

TEST_F(PersistentCloudAnchorsManagerTest, AResolveBeforeTrackingWaitsAndTheLaterRequestIsWatched) {
    // A single entry from time zero keeps the session initialising for as long as the timeline
    // stays in place.
    device->SetTrackingTimeline({{0.0f, platform::TrackingPhase::Initializing}});
    Start();
    manager->StartResolvingCloudAnchor("first");
    manager->StartResolvingCloudAnchor("second");
    runtime->RunFrames(120);
    EXPECT_FALSE(objects.session->IsTracking());
    EXPECT_TRUE(client->resolvedIds.empty()) << "the client is not asked before the session tracks";
    // A request that is still waiting does not count as pending; there is something to watch only
    // once the client has returned an object.
    EXPECT_EQ(manager->PendingResolvingCloudAnchor(), nullptr);

    // An empty timeline removes the override, and the session starts tracking by itself.
    device->SetTrackingTimeline({});
    ASSERT_TRUE(runtime->RunUntil([&] { return client->resolvedIds.size() == 2; }));
    // Both requests reach the client, in the order they were made. The later one replaces the
    // earlier only in what the manager watches.
    EXPECT_EQ(client->resolvedIds, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(manager->PendingResolvingCloudAnchor(), client->made[1].Get());

    // The replaced request's outcome is never reported.
    client->made[0]->SetState(CloudAnchorState::Success);
    runtime->RunFrames(10);
    EXPECT_TRUE(received.empty());
    // Only the second object is watched, so its error is the first outcome to be reported, and it
    // comes with the second id.
    client->made[1]->SetState(CloudAnchorState::ErrorInternal);
    runtime->RunFrames(10);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].id, "second");
    EXPECT_EQ(received[0].error, "CloudAnchorErrorInternal");
}

TEST_F(PersistentCloudAnchorsManagerTest, EveryHostAsksFor365DaysAndANewOneReplacesThePending) {
    Start();
    ASSERT_TRUE(UntilTracking());
    manager->HostPersistentCloudAnchor(MakeAnchor());
    manager->HostPersistentCloudAnchor(MakeAnchor({1.0f, 0.0f, 0.0f}));
    // Both hostings have been asked for already, although no frame has run since the calls.
    EXPECT_EQ(client->hostLifetimes, (std::vector<int>{365, 365}));
    ASSERT_EQ(client->made.size(), 2u);
    EXPECT_EQ(manager->PendingHostingCloudAnchor(), client->made[1].Get());

    // The first object is made to fail while the second is still pending. Neither a signal nor an
    // analytics event may follow.
    client->made[0]->SetState(CloudAnchorState::ErrorInternal);
    runtime->RunFrames(10);
    EXPECT_TRUE(received.empty()) << "the replaced hosting is no longer watched";
    EXPECT_EQ(analytics.events.size(), 0u);

    // A failure, then a retry: each attempt asks for the same lifetime.
    client->made[1]->SetState(CloudAnchorState::ErrorHostingDatasetProcessingFailed);
    runtime->Step();
    manager->HostPersistentCloudAnchor(MakeAnchor());
    EXPECT_EQ(client->hostLifetimes, (std::vector<int>{365, 365, 365}));
    // One entry only: the retry is still under way, and the replaced hosting was not reported.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].error, "ErrorHostingDatasetProcessingFailed");
}

TEST_F(PersistentCloudAnchorsManagerTest, AResolveAndAHostEndingInOneFrameSignalTheResolveFirst) {
    Start();
    ASSERT_TRUE(UntilTracking());
    manager->HostPersistentCloudAnchor(MakeAnchor());
    manager->StartResolvingCloudAnchor("id-1");
    ASSERT_TRUE(runtime->RunUntil([&] { return client->made.size() == 2; }));
    // Gives the manager a few frames with both operations pending, so neither outcome can be late
    // merely because its request was new.
    runtime->RunFrames(5);
    client->made[0]->SetCloudAnchorId("hosted-id");
    client->made[0]->SetState(CloudAnchorState::Success);  // the hosting
    client->made[1]->SetState(CloudAnchorState::Success);  // the resolve
    // One step for both outcomes. The hosting was requested first and also finished first here, so
    // finding the resolve ahead of it below shows that the order is the manager's own order within
    // a frame.
    runtime->Step();

    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].signal, "ResolveSuccess");
    EXPECT_EQ(received[1].signal, "HostSuccess");
    // Rules out that the order came about because the two signals were sent in different frames.
    EXPECT_EQ(received[0].frame, received[1].frame);
}

TEST_F(PersistentCloudAnchorsManagerTest, ANullAnchorAndAnEmptyIdEndWithoutAnySignal) {
    Start();
    ASSERT_TRUE(UntilTracking());
    manager->HostPersistentCloudAnchor(nullptr);
    manager->StartResolvingCloudAnchor("");
    // A resolve does its work in later frames, so a wrongly accepted empty id could reach the
    // client only after some of them had run.
    runtime->RunFrames(60);

    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(client->hostLifetimes.empty());
    EXPECT_TRUE(client->resolvedIds.empty());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Cannot resolve empty Cloud Anchor ID"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "the anchor is invalid"));
    EXPECT_EQ(analytics.events.size(), 0u);
}

TEST_F(PersistentCloudAnchorsManagerTest,
       ARefusedRequestFailsWithTheLocalisedUnableToGenerateText) {
    engine::LocalizationTable table;
    // The key is the term the manager looks up. A text that differs from the key shows that the
    // table was really used.
    table.SetText("English", "CloudAnchorErrorUnableToGenerateAnchor", "Could not make the anchor");
    Start(&table);
    ASSERT_TRUE(UntilTracking());

    // Hosting asks the client inside the call, so the answer can be changed between two calls and
    // each one meets its own.
    client->hostAnswer = ScriptedCloudAnchorClient::Answer::Null;
    manager->HostPersistentCloudAnchor(MakeAnchor());
    client->hostAnswer = ScriptedCloudAnchorClient::Answer::Throw;
    manager->HostPersistentCloudAnchor(MakeAnchor());
    client->resolveAnswer = ScriptedCloudAnchorClient::Answer::Null;
    manager->StartResolvingCloudAnchor("refused-id");
    // The session is already tracking, so a single frame is enough for the resolve to be tried and
    // refused.
    runtime->Step();

    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].signal, "HostFailure");
    EXPECT_EQ(received[0].error, "Could not make the anchor");
    EXPECT_EQ(received[1].signal, "HostFailure");
    // The exception does not leave the manager. The user gets the same text as for a null answer,
    // and the exception's own message goes only to the log.
    EXPECT_EQ(received[1].error, "Could not make the anchor");
    EXPECT_EQ(received[2].signal, "ResolveFailure");
    EXPECT_EQ(received[2].id, "refused-id");
    EXPECT_EQ(received[2].error, "Could not make the anchor");
    // Two, for the null answer and the exception. The refused resolve adds no event of this kind.
    EXPECT_EQ(analytics.Count("failed_to_host_cloud_anchor"), 2);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[TRELK] Failed to host Cloud Anchor"));
    EXPECT_TRUE(log.Contains("the service is not configured"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "Failed to resolve Cloud Anchor with ID: refused-id"));
    EXPECT_EQ(manager->PendingHostingCloudAnchor(), nullptr);
    EXPECT_EQ(manager->PendingResolvingCloudAnchor(), nullptr);
}

TEST_F(PersistentCloudAnchorsManagerTest, WithoutALocalisationTableTheTermNameIsTheText) {
    Start();
    ASSERT_TRUE(UntilTracking());
    client->hostAnswer = ScriptedCloudAnchorClient::Answer::Null;
    manager->HostPersistentCloudAnchor(MakeAnchor());
    // No frame has been stepped, so the signal for a refused hosting is sent from within the call.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].error, "CloudAnchorErrorUnableToGenerateAnchor");
}

TEST_F(PersistentCloudAnchorsManagerTest, EditorRunsShortCircuitAsTheSettingsSay) {
    // Set before Start, after which the placeholder transform has to exist.
    TrelkUtils::SetIsEditor(true);
    settings.AutoHostCloudAnchorsInEditor = true;  // AutoResolveCloudAnchorInEditor defaults on
    Start();
    ASSERT_NE(manager->EditorPlaceholderAnchorTransform(), nullptr);
    platform::ArAnchor* anchor = MakeAnchor();
    manager->HostPersistentCloudAnchor(anchor);
    manager->StartResolvingCloudAnchor("whatever");

    ASSERT_EQ(received.size(), 2u) << "both at once, before the session even tracks";
    EXPECT_EQ(received[0].signal, "HostSuccess");
    EXPECT_EQ(received[0].id, PersistentCloudAnchorsManager::DummyEditorCloudAnchorId);
    // No cloud anchor object exists on this path, so the signal carries the transform of the local
    // anchor that was passed in.
    EXPECT_EQ(received[0].transform, &anchor->GetTransform());
    EXPECT_EQ(received[1].signal, "ResolveSuccess");
    EXPECT_EQ(received[1].transform, manager->EditorPlaceholderAnchorTransform());
    EXPECT_TRUE(client->hostLifetimes.empty());
    EXPECT_TRUE(client->resolvedIds.empty());

    // With the switches off the editor uses the client as a phone does.
    settings.AutoHostCloudAnchorsInEditor = false;
    settings.AutoResolveCloudAnchorInEditor = false;
    ASSERT_TRUE(UntilTracking());
    manager->HostPersistentCloudAnchor(anchor);
    manager->StartResolvingCloudAnchor("whatever");
    ASSERT_TRUE(runtime->RunUntil([&] { return client->resolvedIds.size() == 1; }));
    EXPECT_EQ(client->hostLifetimes.size(), 1u);
    // Still the two from before: the client's objects have not finished, and the short-circuit
    // added nothing.
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(PersistentCloudAnchorsManagerTest, AResolveWaitingWhenTheSceneEndsNeverReachesTheClient) {
    // Tracking is lost from the beginning, which leaves the resolve waiting when the scene ends.
    device->SetTrackingTimeline({{0.0f, platform::TrackingPhase::Lost}});
    Start();
    manager->StartResolvingCloudAnchor("late");
    runtime->RunFrames(10);
    // Destroys the manager together with its waiting request. The pointer is cleared next because
    // it no longer leads anywhere.
    scene.reset();
    manager = nullptr;
    device->SetTrackingTimeline({});
    // Tracking is what the request was waiting for. The session and the client are both still
    // there, so an empty list afterwards means that the request ended with its scene.
    ASSERT_TRUE(UntilTracking());
    runtime->RunFrames(10);
    EXPECT_TRUE(client->resolvedIds.empty());
    EXPECT_TRUE(received.empty());
}

// Needs no fixture, since it checks plain conversions. The numbers are written out so that
// reordering the enum, or inserting a state in the middle, fails here.
TEST(CloudAnchorStateTest, NamesAndNumbersAreTheServicesAndReadBack) {
    const std::vector<std::pair<int, std::string>> states = {
        {0, "None"},
        {1, "TaskInProgress"},
        {2, "Success"},
        {3, "ErrorInternal"},
        {4, "ErrorNotAuthorized"},
        {5, "ErrorResourceExhausted"},
        {6, "ErrorHostingDatasetProcessingFailed"},
        {7, "ErrorResolvingCloudIdNotFound"},
        {8, "ErrorResolvingPackageTooOld"},
        {9, "ErrorResolvingPackageTooNew"},
        {10, "ErrorHostingServiceUnavailable"},
        {11, "ErrorResolvingLocalizedTooFarAway"},
    };
    for (const auto& [value, name] : states) {
        const auto state = static_cast<CloudAnchorState>(value);
        EXPECT_EQ(platform::ToString(state), name);
        EXPECT_EQ(platform::ParseCloudAnchorState(name), state);
        // All states except 1 and 2 count as failures, and that includes 0, "None".
        EXPECT_EQ(platform::IsFailure(state), value != 1 && value != 2) << name;
    }
    // Parsing is case-sensitive and gives no value for an unknown name. In the other direction, 12
    // lies just past the last state and gives an empty string.
    EXPECT_EQ(platform::ParseCloudAnchorState("success"), std::nullopt);
    EXPECT_EQ(platform::ToString(static_cast<CloudAnchorState>(12)), "");
    EXPECT_EQ(PersistentCloudAnchorsManager::ResolvingFailureText(CloudAnchorState::None),
              "CloudAnchorNone");
}

}  // namespace
}  // namespace trelk::testing
