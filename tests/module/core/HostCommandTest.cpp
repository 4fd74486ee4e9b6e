// The host's commands against the real module wiring: scene flow, exit reasons, the active id.

#include "CoreRuntime.h"

#include "engine/async/Awaitables.h"
#include "engine/base/log.h"
#include "engine/scene/SceneRegistry.h"
#include "module/core/IActiveTrelkIdHolder.h"
#include "module/core/TrelkSignals.h"
#include "module/core/WiringSlots.h"

#include <thread>

namespace trelk::testing {
namespace {

using Scenes = std::vector<std::string>;

class HostCommandTest : public CoreRuntimeTest {
protected:
    void SetUp() override {
        CoreRuntimeTest::SetUp();
        StartModule();
        Step();
        // Drops the start-up scene from the record, so each test's list holds only the loads it
        // caused itself.
        loadedScenes.clear();
    }

    [[nodiscard]] const std::optional<std::string>& ActiveTrelkId() {
        return module->AppContext().Resolve<IActiveTrelkIdHolder>().ActiveTrelkId();
    }

    // What the publishing flow leaves behind when it hands the record to the host.
    void Publish() {
        // Only the exit reason changes and the host call is recorded; the AR scene stays loaded,
        // as the tests that send a command afterwards rely on.
        App().SetExitReason(ExitReason::Publish);
        Host().GoToPublish("{}");
    }

    void ExitAndWaitForHost() {
        Bus().Fire(TrelkSignals::Core::ExitArModuleSignal{});
        // Counting after the signal works because the exit reaches the host in a later frame,
        // never inside Fire(). A failed ASSERT here leaves only this helper, and the calling test
        // goes on.
        const size_t before = Host().CountOf("exitArScene");
        ASSERT_TRUE(StepUntil([&] { return Host().CountOf("exitArScene") > before; }));
    }
};

TEST_F(HostCommandTest, StartupTellsTheHostOnceTheReleasePassIsDone) {
    // SetUp() has already started a module, so it is ended here to have the hook in place before a
    // fresh start.
    EndModule();
    loadedScenes.clear();
    bool released = false;
    TrelkUtils::SetUnloadUnusedAssetsHook([&]() -> engine::Task<void> {
        // Waiting a frame keeps the release pass unfinished when StartModule() returns. The count
        // of 0 below therefore shows that the announcement waits for the pass.
        co_await engine::NextFrame();
        released = true;
    });
    engine::ScopedLogCapture capture;
    StartModule();

    EXPECT_EQ(ActiveScene(), std::string(TrelkModule::StartupSceneName));
    EXPECT_EQ(App().GetExitReason(), ExitReason::Initializing);
    EXPECT_TRUE(capture.Contains("[BootstrapManager] InitProject"));
    // Fired at start-up; nothing subscribes to it today, which the bus reports.
    EXPECT_TRUE(capture.Contains("ApplicationInitCompleteSignal"));
    EXPECT_EQ(Host().CountOf("onUnityReady"), 0u);

    ASSERT_TRUE(StepUntil([&] { return Host().CountOf("onUnityReady") == 1; }));
    EXPECT_TRUE(released);
}

TEST_F(HostCommandTest, FirstCreateLoadsCreationAndRepeatsWhileItRunsAreIgnored) {
    Send("CreateSpray", "template");
    EXPECT_EQ(ActiveScene(), "Creation");
    EXPECT_EQ(App().GetExitReason(), ExitReason::None);
    ASSERT_NE(module->SceneContext(), nullptr);
    EXPECT_EQ(module->SceneContext()->Name(), "Creation");

    // Begins after the first command, so the captured message can only come from the repeats.
    engine::ScopedLogCapture capture;
    Send("CreateSpray", "template");
    Send("CreateSpray", "template");
    EXPECT_EQ(loadedScenes, Scenes{"Creation"});
    EXPECT_TRUE(capture.Contains("[NativeEventManager] Creation scene already running"));
}

TEST_F(HostCommandTest, CreateAfterTheUserLeftReloadsCreation) {
    Send("CreateSpray");
    ExitAndWaitForHost();
    EXPECT_EQ(App().GetExitReason(), ExitReason::UserExit);
    EXPECT_EQ(ActiveScene(), "ExitTransition");

    // The same command that is ignored while Creation runs loads the scene again here, and the
    // exit reason goes back to None.
    Send("CreateSpray");
    EXPECT_EQ(ActiveScene(), "Creation");
    EXPECT_EQ(App().GetExitReason(), ExitReason::None);
    EXPECT_EQ(loadedScenes, (Scenes{"Creation", "ExitTransition", "Creation"}));
}

TEST_F(HostCommandTest, CommandsAfterAPublishGoThroughTheTransitionScene) {
    struct Case {
        const char* method;
        const char* argument;
        const char* scene;
    };
    for (const Case& c :
         {Case{"CreateSpray", "", "Creation"}, Case{"LiveViewSpray", "trelk-7", "Discovery"}}) {
        // In the second round Creation is already running with reason None, so this command
        // changes nothing; in the first it loads Creation from the start-up scene.
        Send("CreateSpray");  // from wherever the previous case ended
        Publish();
        // Cleared after the set-up commands, so the two loads awaited below are the transition
        // scene and the target scene.
        loadedScenes.clear();

        Send(c.method, c.argument);
        EXPECT_EQ(App().GetExitReason(), ExitReason::None) << c.method;
        ASSERT_TRUE(StepUntil([&] { return loadedScenes.size() == 2; })) << c.method;
        // A few more frames give an unwanted third load the chance to show up before the list is
        // compared.
        Step(3);
        EXPECT_EQ(loadedScenes, (Scenes{"ExitTransition", c.scene})) << c.method;
        EXPECT_EQ(ActiveScene(), c.scene);
    }
    EXPECT_EQ(ActiveTrelkId(), "trelk-7");
}

// The mode follows the AR scene that initialised last, as the module's own wiring sets it.
TEST_F(HostCommandTest, DiscoverWhileDiscoveryRunsKeepsTheActiveId) {
    Send("LiveViewSpray", "first");
    EXPECT_EQ(App().CurrentMode(), AppMode::Discovery);
    ASSERT_EQ(ActiveTrelkId(), "first");

    engine::ScopedLogCapture capture;
    Send("LiveViewSpray", "second");
    // The command is turned away before its id is stored; otherwise the running scene would be
    // paired with an id it was not opened for.
    EXPECT_EQ(ActiveTrelkId(), "first");
    EXPECT_EQ(loadedScenes, Scenes{"Discovery"});
    EXPECT_TRUE(capture.Contains("[NativeEventManager] Discovery scene already running"));
}

TEST_F(HostCommandTest, CreateAfterDiscoverLoadsCreation) {
    Send("LiveViewSpray", "first");
    Send("CreateSpray");
    EXPECT_EQ(loadedScenes, (Scenes{"Discovery", "Creation"}));
    EXPECT_EQ(App().CurrentMode(), AppMode::Creation);
    EXPECT_EQ(ActiveScene(), "Creation");
}

TEST_F(HostCommandTest, DiscoverWhileCreationRunsLoadsDiscoveryDirectly) {
    Send("CreateSpray");
    loadedScenes.clear();
    Send("LiveViewSpray", "abc");
    // With no exit behind it the switch is direct: one load and no transition scene, unlike the
    // same command after a publish.
    EXPECT_EQ(loadedScenes, Scenes{"Discovery"});
    EXPECT_EQ(ActiveTrelkId(), "abc");
    EXPECT_EQ(module->SceneContext()->Name(), "Discovery");
}

TEST_F(HostCommandTest, DiscoverSignalLoadsDiscoveryWithoutCheckingTheMode) {
    Send("LiveViewSpray", "first");
    Publish();
    loadedScenes.clear();

    // No frame is stepped after this. Fired outside a scene service's tick, the signal has stored
    // the id and loaded the scene by the time Fire() returns.
    Bus().Fire(TrelkSignals::Trelks::DiscoverTrelkSignal{"other"});
    EXPECT_EQ(ActiveTrelkId(), "other");
    EXPECT_EQ(loadedScenes, Scenes{"Discovery"});
    // Unlike the host's command it leaves the exit reason alone.
    EXPECT_EQ(App().GetExitReason(), ExitReason::Publish);
}

// A creation service that fires the discover signal from its tick, then goes on using itself.
class DiscoverFromTick final : public engine::ITickable {
public:
    explicit DiscoverFromTick(engine::SignalBus& bus) : _bus(bus) {}
    void Tick() override {
        if (_fired) {
            return;
        }
        // Set before firing, so that neither a nested nor a later tick can send the signal a
        // second time.
        _fired = true;
        _bus.Fire(TrelkSignals::Trelks::DiscoverTrelkSignal{"from-tick"});
        // Writes to a member after the signal. If the scene were torn down inside Fire(), this
        // would touch a destroyed object.
        _afterFire = std::string("still here after ") + "firing";
    }

private:
    engine::SignalBus& _bus;
    bool _fired = false;
    std::string _afterFire;
};

class DiscoverFromTickInstaller final : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) override {
        // The Deps list names what the constructor receives: here the signal bus, resolved from
        // the context.
        context.BindSingle<DiscoverFromTick>(engine::Deps<engine::SignalBus>{});
    }
};

// The signal handler's synchronous load waits for the frame's next Update phase, so the service
// that fired it is not disposed and destroyed under its own Tick (the sanitizer build sees that).
TEST_F(HostCommandTest, ADiscoverFiredFromASceneServicesTickLoadsAfterTheTickReturns) {
    // The installer is used when Creation's context is built, so it must be registered before the
    // command is sent.
    SetWiring(WiringSlot::CreationManagers, "discover from tick",
              [] { return std::make_unique<DiscoverFromTickInstaller>(); });
    // Registering an empty factory under the same slot and name removes the entry. Doing it in a
    // destructor covers an early return from a failed ASSERT; otherwise every later test that
    // loads Creation would be sent on to Discovery.
    struct Unset {
        ~Unset() { SetWiring(WiringSlot::CreationManagers, "discover from tick", {}); }
    } unset;
    Send("CreateSpray");
    // Send() runs one frame and Creation is still active after it, so the load to Discovery is
    // seen in a later frame.
    ASSERT_EQ(ActiveScene(), "Creation");
    ASSERT_TRUE(StepUntil([&] { return ActiveScene() == "Discovery"; }));
    EXPECT_EQ(ActiveTrelkId(), "from-tick");
    EXPECT_EQ(loadedScenes, (Scenes{"Creation", "Discovery"}));
}

TEST_F(HostCommandTest, ExitReasonTurnsUserExitOnlyWhenTheHostIsCalled) {
    Send("CreateSpray");
    // The release pass takes a frame, so there is a frame between the transition and the exit.
    TrelkUtils::SetUnloadUnusedAssetsHook(
        []() -> engine::Task<void> { co_await engine::NextFrame(); });
    std::vector<std::pair<ExitReason, std::string>> atExit;
    // Takes the exit reason and the active scene at the very moment of the host call. Reading them
    // after the wait would show only the final state, not the order of the changes.
    Host().SetObserver([&](const HostCall& call) {
        if (call.method == "exitArScene") {
            atExit.emplace_back(App().GetExitReason(), ActiveScene());
        }
    });

    Bus().Fire(TrelkSignals::Core::ExitArModuleSignal{});
    // Firing only starts the exit: neither the reason nor the scene has changed when Fire()
    // returns.
    EXPECT_EQ(App().GetExitReason(), ExitReason::None);
    EXPECT_EQ(ActiveScene(), "Creation");
    ASSERT_TRUE(StepUntil([&] { return ActiveScene() == "ExitTransition"; }));
    EXPECT_EQ(App().GetExitReason(), ExitReason::None);
    EXPECT_TRUE(atExit.empty());

    ASSERT_TRUE(StepUntil([&] { return !atExit.empty(); }));
    EXPECT_EQ(atExit, (std::vector<std::pair<ExitReason, std::string>>{
                          {ExitReason::UserExit, "ExitTransition"}}));
    // The exit call carries exactly one argument, an empty string, and not an empty argument list.
    EXPECT_EQ(Host().CallsTo("exitArScene").front().arguments, std::vector<std::string>{""});
}

TEST_F(HostCommandTest, ADoubleExitRequestLeavesOnce) {
    Send("CreateSpray");
    Bus().Fire(TrelkSignals::Core::ExitArModuleSignal{});
    Bus().Fire(TrelkSignals::Core::ExitArModuleSignal{});
    // A fixed number of frames and not a wait for the first call, so that a second exit would have
    // time to reach the host and be counted.
    Step(10);
    EXPECT_EQ(Host().CountOf("exitArScene"), 1u);
    EXPECT_EQ(loadedScenes, (Scenes{"Creation", "ExitTransition"}));
    // Once finished, a later exit runs again.
    EXPECT_FALSE(App().IsExiting());
}

TEST_F(HostCommandTest, FailedTransitionLoadDoesNotCallTheHost) {
    Send("CreateSpray");
    // Makes the transition scene impossible to load, which is how the failure is brought about.
    engine::SceneRegistry::Unregister("ExitTransition");
    engine::ScopedLogCapture capture;
    Bus().Fire(TrelkSignals::Core::ExitArModuleSignal{});
    Step(5);
    EXPECT_EQ(Host().CountOf("exitArScene"), 0u);
    EXPECT_NE(App().GetExitReason(), ExitReason::UserExit);
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "[AppController]"));
    // The exit flag must be cleared on failure too, or a later exit request would be taken for a
    // repeat and ignored.
    EXPECT_FALSE(App().IsExiting());
}

TEST_F(HostCommandTest, EditIsRefusedAndSprayListsHaveNoEffect) {
    engine::ScopedLogCapture capture;
    Send("EditSpray", "abc");
    // Send() asserts that the message was accepted, so a command without effect still counts as
    // received.
    Send("LiveViewSprayList", R"(["a","b"])");
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "Edit spray not supported"));
    EXPECT_TRUE(loadedScenes.empty());
    EXPECT_FALSE(ActiveTrelkId().has_value());
}

TEST_F(HostCommandTest, MessagesFromAnyThreadAreHandledOnTheMainThreadInOrder) {
    const std::thread::id mainThread = std::this_thread::get_id();
    std::thread::id handledOn;
    // The returned subscription is held in a variable for as long as the handler is needed, since
    // the handler writes to a local of this test.
    auto subscription =
        Bus().Subscribe<TrelkSignals::Networking::FirebaseAccessTokenRefreshedSignal>(
            [&](const auto&) { handledOn = std::this_thread::get_id(); });
    std::thread host([] {
        NativeController::ReceiveMessage("SetFirebaseToken", "token");
        NativeController::ReceiveMessage("LiveViewSpray", "from-thread");
    });
    // Joining first guarantees that both messages are queued before the frame below, so a single
    // step has to handle both.
    host.join();
    EXPECT_TRUE(loadedScenes.empty());  // nothing runs before the main thread drains its queue

    Step();
    EXPECT_EQ(handledOn, mainThread);
    EXPECT_EQ(loadedScenes, Scenes{"Discovery"});
    EXPECT_EQ(ActiveTrelkId(), "from-thread");
}

TEST_F(HostCommandTest, TheAuthTokenNeverReachesTheLog) {
    const std::string token = "eyJhbGciOiJSUzI1NiJ9.secret-token-42";
    std::vector<std::string> received;
    auto subscription =
        Bus().Subscribe<TrelkSignals::Networking::FirebaseAccessTokenRefreshedSignal>(
            [&](const TrelkSignals::Networking::FirebaseAccessTokenRefreshedSignal& s) {
                received.push_back(s.AccessToken);
            });
    // A handler further down that fails and quotes its input.
    struct Failing {
        // Puts its input into the exception text, so the code that reports the failure must not
        // log that text.
        void OnToken(const std::string& value) { throw std::runtime_error("rejected " + value); }
    } failing;
    engine::ScopedLogCapture capture;
    // Lowered so that debug lines are captured and searched as well; the level is global and is
    // set back to Info below.
    engine::Log::SetMinimumLevel(engine::LogLevel::Debug);

    Send("SetFirebaseToken", token);
    NativeController::SetFirebaseTokenEvent.Add(&failing, &Failing::OnToken);
    Send("SetFirebaseToken", token);
    // The event holds a pointer to a local object, so the handler is removed with the same object
    // and method pair before that object goes away.
    NativeController::SetFirebaseTokenEvent.Remove(&failing, &Failing::OnToken);
    // An unknown method is still accepted for delivery and reported only when it is handled; the
    // report may name the method but not its argument.
    Send("SetFirebaseTokn", token);  // a misspelt method
    Send("CreateSpray", token);
    Send("LiveViewSpray", "trelk-1");
    engine::Log::SetMinimumLevel(engine::LogLevel::Info);

    // Both valid messages reach the bus, the second one too, although another handler of the same
    // event throws.
    EXPECT_EQ(received, (std::vector<std::string>{token, token}));
    EXPECT_TRUE(capture.Contains("Received an auth token"));
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "Handling 'SetFirebaseToken' failed"));
    EXPECT_TRUE(capture.Contains("Unknown host message 'SetFirebaseTokn'"));
    // Searches for the distinctive end of the token and not the whole of it, so a shortened token
    // in the log would be found as well.
    for (const std::string& line : capture.Texts()) {
        EXPECT_EQ(line.find("secret-token-42"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace trelk::testing
