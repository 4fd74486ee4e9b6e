// The view shell inside the running module: the init view of the AR scenes with the host's token
// and without it, the popups by name, the back button in both AR scenes and the exit popup.

#include "engine/assets/AssetCatalog.h"
#include "engine/base/log.h"
#include "engine/di/DiContext.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/World.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/FlowGraphController.h"
#include "engine/ui/Popup.h"
#include "engine/ui/PopupManager.h"
#include "module/core/AppController.h"
#include "module/core/NativeAPIManagerEditor.h"
#include "module/core/NativeController.h"
#include "module/core/TrelkModule.h"
#include "module/core/TrelkSignals.h"
#include "module/core/TrelkUtils.h"
#include "module/core/WiringSlots.h"
#include "module/networking/NetworkingInstaller.h"
#include "module/ui/AppInitView.h"
#include "module/ui/BackToMainMenuButton.h"
#include "module/ui/ExitCreationPopup.h"
#include "module/ui/IActiveContentQuery.h"
#include "module/ui/IArSessionReset.h"
#include "module/ui/ViewShellPopups.h"
#include "module/ui/SoundManager.h"
#include "module/ui/ViewShellSetup.h"
#include "platform/audio/RecordingAudioPlayer.h"

#include "tests/module/support/TestRuntime.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace trelk::testing {
namespace {

// The count is read when asked, so a test can change `objects` after the scene is built and the
// next press of the back button sees the new value.
class FakeContent final : public IActiveContentQuery {
public:
    [[nodiscard]] int ActiveContentObjectCount() const override { return objects; }
    int objects = 0;
};

// Stands in for the AR session helper, which the AR subsystem binds in the full module.
class CountingSessionReset final : public IArSessionReset {
public:
    void ResetSession() override { ++resets; }
    int resets = 0;
};

// Binds the test's session reset into the AR scenes' contexts, and its catalogue and content
// query into the creation scene's.
class TestSceneInstaller final : public engine::Installer {
public:
    // The installer owns none of the three. A null `catalog` or `content` leaves that type
    // unbound, but `reset` is dereferenced without a check and must point to a live object.
    TestSceneInstaller(engine::AssetCatalog* catalog, FakeContent* content,
                       CountingSessionReset* reset)
        : _catalog(catalog), _content(content), _reset(reset) {}
    void InstallBindings(engine::DiContext& context) override {
        context.BindInstance<CountingSessionReset, IArSessionReset>(*_reset);
        // Null for the discovery scene, whose graph then comes from the app-wide catalogue.
        if (_catalog != nullptr) {
            context.BindInstance(*_catalog);
        }
        if (_content != nullptr) {
            context.BindInstance<FakeContent, IActiveContentQuery>(*_content);
        }
    }

private:
    engine::AssetCatalog* _catalog;
    FakeContent* _content;
    CountingSessionReset* _reset;
};

// Runs the real module with fakes only in the scene contexts. SetUp prepares files and objects but
// starts nothing: each test calls Start() first, then drives the module with Send() as the host
// would. Since the init flow has to finish before the scene is usable, most tests go on with
// EnterCreation() or wait for `hiddenSignals` themselves.
class ViewShellModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder / "pack");
        options.PreferencesFile = folder / "prefs" / "preferences.sqlite";
        options.TemporaryCacheFolder = folder / "cache";
        // The smallest graph that shows the init flow's effect. It starts in Init with AppInitView
        // shown, and the event AppInitComplete moves it to Creating, which hides that view. A test
        // can therefore tell from the state name alone whether the event arrived.
        std::ofstream(folder / "pack" / "creation.json") << R"({
            "start": "Init",
            "states": {
              "Init": {"show": ["AppInitView"], "on": {"AppInitComplete": "Creating"}},
              "Creating": {"hide": ["AppInitView"]}
            }})";
        // The key is what the creation scene's graph is looked up by, and the file name is
        // relative to the pack folder given to the catalogue below.
        std::ofstream(folder / "pack" / "catalog.json") << R"({"format": 1, "entries": [
            {"key": "CreationViewGraph", "type": "json", "file": "creation.json"}]})";
        runtime = MakeTestRuntime(options, {}, 0.1);
        module = &runtime->Module();
        catalog = std::make_unique<engine::AssetCatalog>(
            engine::AssetCatalogSettings{folder / "pack", {}, {}});
    }

    // The last three calls reset state that lives outside the runtime, which the next test in this
    // process would otherwise inherit. Resetting `runtime` again is harmless where a test has
    // already ended it.
    void TearDown() override {
        hidden = {};
        module = nullptr;
        catalog.reset();
        runtime.reset();
        RestoreScreen();
        ClearWiring();
        TrelkUtils::SetUnloadUnusedAssetsHook({});
    }

    // Networking, the view shell and the scene installers all have to be in place before the
    // runtime starts. The subscription comes after the start, because it resolves the bus from the
    // app context, and before the first frame, so no init completion is missed.
    void Start() {
        UseNetworking();
        UseViewShell(*module);
        engine::AssetCatalog* graphs = catalog.get();
        FakeContent* fake = &content;
        CountingSessionReset* reset = &resets;
        // The installers are factories, so a scene can get a new one each time it is built. They
        // capture plain pointers to fixture members, which have to live as long as the scene's
        // context.
        module->DefineScene(std::string(TrelkConstants::CreationSceneName))
            .installers.push_back([graphs, fake, reset] {
                return std::make_unique<TestSceneInstaller>(graphs, fake, reset);
            });
        // Only the session reset is bound here. With no content query, the number in
        // `content.objects` cannot influence this scene.
        module->DefineScene(std::string(TrelkConstants::DiscoverySceneName))
            .installers.push_back(
                [reset] { return std::make_unique<TestSceneInstaller>(nullptr, nullptr, reset); });
        runtime->Start();
        hidden = Bus().Subscribe<TrelkSignals::Core::AppInitViewHiddenSignal>(
            [this](const TrelkSignals::Core::AppInitViewHiddenSignal&) { ++hiddenSignals; });
        runtime->Step();
    }

    // Delivers a host message and runs one frame, after which a scene command has built its scene
    // and InitView() can be used. The assertion returns from this helper only: on a refused
    // message the test goes on, marked as failed.
    void Send(const std::string& method, const std::string& argument = "") {
        ASSERT_TRUE(NativeController::ReceiveMessage(method, argument));
        runtime->Step();
    }

    // The init flow loads its graph on a worker, so frames are stepped until it is done in real
    // time.
    bool RunUntil(const std::function<bool()>& done) { return runtime->RunUntil(done, 50'000'000); }

    // Token, create command, and the init flow run to its end.
    void EnterCreation() {
        // The token has to arrive before the scene command, since the init flow gives up when it
        // finds none.
        Send("SetFirebaseToken", "token-1");
        Send("CreateSpray");
        // `hiddenSignals` is not set back between scenes, so this holds only for the first scene a
        // test enters.
        ASSERT_TRUE(RunUntil([this] { return hiddenSignals == 1; }));
    }

    [[nodiscard]] engine::SignalBus& Bus() {
        return module->AppContext().Resolve<engine::SignalBus>();
    }
    [[nodiscard]] NativeAPIManagerEditor& Host() {
        return module->AppContext().Resolve<NativeAPIManagerEditor>();
    }
    // Dereferences the handle without a check, so call it only once an AR scene has been entered.
    [[nodiscard]] AppInitView& InitView() {
        return *runtime->GetWorld().FindObjectOfType<AppInitView>(true);
    }
    // Needs an AR scene as well: neither the object nor its component is checked before use.
    [[nodiscard]] engine::Button& BackButton() {
        return *runtime->GetWorld()
                    .Find(ViewShellObjects::BackButton)
                    ->GetComponent<engine::Button>();
    }
    // The exit sequence has reached the host.
    bool Exited() {
        return RunUntil([this] { return Host().CountOf("exitArScene") == 1; });
    }

    // Declared before `folder`, whose initialiser asks it for the path; members are initialised in
    // the order of declaration.
    engine::testing::ScratchFolder scratch;
    std::filesystem::path folder = scratch.Path();
    TrelkModuleOptions options;
    std::unique_ptr<TrelkRuntime> runtime;
    // Borrowed from `runtime` and invalid once that is reset, so whoever ends the runtime clears
    // this first.
    TrelkModule* module = nullptr;
    std::unique_ptr<engine::AssetCatalog> catalog;
    FakeContent content;
    CountingSessionReset resets;
    engine::Connection hidden;
    int hiddenSignals = 0;
};

TEST_F(ViewShellModuleTest, WithoutATokenTheInitFlowStopsOnTheInitView) {
    engine::ScopedLogCapture logs;
    Start();
    Send("CreateSpray");
    // The flow waits for the view's show to end, so a few frames must pass before it can start and
    // fail.
    runtime->RunFrames(30);
    AppInitView& view = InitView();
    // One flow started and none running means that it began and gave up, rather than never having
    // begun.
    EXPECT_EQ(view.InitFlowsStarted(), 1);
    EXPECT_FALSE(view.IsInitFlowRunning());
    EXPECT_FALSE(view.IsInitComplete());
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error,
                              "[AppInitView] Uh oh, we are in an AR scene on a device without "
                              "logging in..."));
    // The missing token stops the flow ahead of its side effects: the session is not reset, no
    // signal is sent and no graph controller is created.
    EXPECT_EQ(resets.resets, 0);
    EXPECT_EQ(hiddenSignals, 0);
    EXPECT_FALSE(engine::FlowGraphController::Find(std::string(TrelkConstants::CreationSceneName)));
    EXPECT_TRUE(view.View().IsVisible());
}

TEST_F(ViewShellModuleTest, WithATokenTheInitFlowResetsLoadsTheGraphAndStartsTheScene) {
    engine::ScopedLogCapture logs;
    Start();
    Send("SetFirebaseToken", "token-1");
    Send("CreateSpray");
    AppInitView& view = InitView();
    // Only one frame has run since the command, so the show is still under way.
    EXPECT_EQ(view.View().State(), engine::ViewState::Showing) << "the view shows itself";
    EXPECT_EQ(view.InitFlowsStarted(), 0) << "the flow waits for the end of the show";
    ASSERT_TRUE(RunUntil([this] { return hiddenSignals == 1; }));
    EXPECT_TRUE(view.IsInitComplete());
    EXPECT_EQ(view.InitFlowsStarted(), 1);
    EXPECT_EQ(resets.resets, 1);
    engine::Handle<engine::FlowGraphController> graph =
        engine::FlowGraphController::Find(std::string(TrelkConstants::CreationSceneName));
    ASSERT_TRUE(graph);
    EXPECT_EQ(graph->CurrentState(), "Creating") << "AppInitComplete reached the graph";
    // Gives the Creating state's hide time to finish.
    runtime->RunFrames(5);
    EXPECT_FALSE(view.View().IsVisible());
    // The graph hides the view too, and that must not announce the end of the init flow a second
    // time.
    EXPECT_EQ(hiddenSignals, 1);
    // The capture began before Start(), so the lines logged when the token arrived are searched
    // too.
    for (const std::string& line : logs.Texts()) {
        EXPECT_EQ(line.find("token-1"), std::string::npos) << line;
    }
}

TEST_F(ViewShellModuleTest, LeavingTheSceneDuringTheInitFlowEndsItQuietly) {
    Start();
    Send("SetFirebaseToken", "token-1");
    Send("CreateSpray");
    // A handle, because the scene change destroys the view: the handle then tests false, where a
    // reference would dangle.
    engine::Handle<AppInitView> view(&InitView());
    ASSERT_TRUE(RunUntil([&] { return view->IsInitFlowRunning(); }));
    Send("LiveViewSpray", "trelk-1");
    // The discovery scene's init view completes once its graph has loaded from the catalogue.
    ASSERT_TRUE(RunUntil([&] { return hiddenSignals > 0; }));
    // Leaves time for a late signal from the abandoned flow, which would raise the count to 2.
    runtime->RunFrames(10);
    EXPECT_FALSE(view);
    EXPECT_EQ(hiddenSignals, 1) << "only the discovery scene's own init view completed";
}

TEST_F(ViewShellModuleTest, EndingTheModuleDuringTheInitFlowLeavesTheCataloguesAlone) {
    // The discovery scene loads its graph from the app-wide catalogue, which the module's end
    // destroys before the scene's objects.
    Start();
    Send("SetFirebaseToken", "token-1");
    Send("LiveViewSpray", "trelk-1");
    engine::Handle<AppInitView> view(&InitView());
    // The controller exists before its graph has loaded, so stopping at this point catches the
    // load half way.
    ASSERT_TRUE(RunUntil([&] { return static_cast<bool>(view->GraphInitializer().Controller()); }));
    ASSERT_FALSE(view->IsInitComplete()) << "the graph is still loading";
    // Started only now, so that the checks below see just what the shutdown logs.
    engine::ScopedLogCapture logs;
    // As the running module ends: the module first (its contexts, the catalogue with them), then
    // the world destroys the view; the scheduler's end waits for the load's worker and cancels
    // what waited for it.
    module = nullptr;
    runtime.reset();
    EXPECT_FALSE(view);
    EXPECT_FALSE(logs.Contains(engine::LogLevel::Warning, "did not start"));
    EXPECT_FALSE(logs.Contains(engine::LogLevel::Error, "[ViewGraphInitializer]"));
}

TEST_F(ViewShellModuleTest, PopupsAreShownQueuedAndClearedByName) {
    Start();
    EnterCreation();
    engine::Handle<engine::PopupManager> database = ViewShellPopups::Database();
    ASSERT_TRUE(database);
    // A second popup to queue behind the first.
    engine::Handle<engine::GameObject> second = engine::GameObject::Create(
        std::string(ToString(PopupName::HostFailurePopup)), database->GetGameObject());
    // Kept inactive so that ActiveSelf() turning true can only mean that the manager has shown it.
    second->SetActive(false);
    // The manager knows a popup by the name of its object, which is why the object was created
    // with the enum's own text.
    database->AddPopup(*second->AddComponent<engine::Popup>());

    engine::Handle<engine::Popup> exit = ViewShellPopups::Show(PopupName::ExitCreationPopup);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit, ViewShellPopups::Get(PopupName::ExitCreationPopup));
    EXPECT_TRUE(exit->IsVisible());
    ViewShellPopups::Enqueue(PopupName::HostFailurePopup);
    EXPECT_FALSE(second->ActiveSelf()) << "queued behind the popup on screen";
    ASSERT_EQ(database->QueuedPopups().size(), 1u);
    EXPECT_EQ(database->QueuedPopups().front(), "HostFailurePopup");
    ViewShellPopups::ClearQueue();
    EXPECT_TRUE(database->QueuedPopups().empty());

    // The cleared entry is gone for good, so the popup has to be queued again before the first one
    // makes room.
    ViewShellPopups::Enqueue(PopupName::HostFailurePopup);
    exit->Hide();
    ASSERT_TRUE(runtime->RunUntil([&] { return second->ActiveSelf(); }, 20))
        << "the queued popup appears once the first has hidden";
    // A name with no popup behind it gives an empty handle.
    EXPECT_FALSE(ViewShellPopups::Get(PopupName::LoginErrorPopup));
}

TEST_F(ViewShellModuleTest, ThePopupsNeedADatabaseOnScreen) {
    Start();
    engine::ScopedLogCapture logs;
    // No AR scene has been entered, so there is no manager to ask. The call returns an empty
    // handle and logs the popup's name instead of failing hard.
    EXPECT_FALSE(ViewShellPopups::Show(PopupName::ExitCreationPopup));
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error,
                              "No popup database is on screen for ExitCreationPopup"));
}

TEST_F(ViewShellModuleTest, BackInTheCreationSceneWithoutContentExitsAtOnce) {
    Start();
    EnterCreation();
    // Set after the scene is entered, which works because the count is asked for at the press.
    content.objects = 0;
    BackButton().Press();
    // The popup is present in this scene, so it is its visibility that shows the question was
    // skipped.
    EXPECT_FALSE(ViewShellPopups::Get(PopupName::ExitCreationPopup)->IsVisible());
    ASSERT_TRUE(Exited());
    EXPECT_EQ(module->AppContext().Resolve<AppController>().GetExitReason(), ExitReason::UserExit);
}

TEST_F(ViewShellModuleTest, BackInTheCreationSceneWithContentAsksAndExitsOnlyOnYes) {
    Start();
    EnterCreation();
    // One object is the smallest count that makes the button ask; with 0 the same press exits.
    content.objects = 1;
    BackButton().Press();
    engine::Handle<engine::Popup> popup = ViewShellPopups::Get(PopupName::ExitCreationPopup);
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->IsVisible());
    // A cast to a reference throws if the popup is of another type, which fails the test here
    // rather than at a later press.
    auto& exit = dynamic_cast<ExitCreationPopup&>(*popup);
    // Stricter than IsVisible(), which is already true while the popup is still appearing.
    auto shown = [&] { return popup->State() == engine::ViewState::Visible; };
    // Its buttons take clicks once the show has finished.
    ASSERT_TRUE(runtime->RunUntil(shown, 10));

    // No leaves everything as it was: the popup closes, the host hears nothing and the creation
    // scene stays active.
    exit.NegativeButton()->Press();
    runtime->RunFrames(10);
    EXPECT_FALSE(popup->IsVisible()) << "the answer closes the popup";
    EXPECT_EQ(Host().CountOf("exitArScene"), 0u);
    EXPECT_EQ(runtime->GetWorld().ActiveScene().Name(), TrelkConstants::CreationSceneName);

    // Asking again after a No must work with the same popup, so the old handle is used on purpose.
    BackButton().Press();
    EXPECT_TRUE(popup->IsVisible());
    ASSERT_TRUE(runtime->RunUntil(shown, 10));
    exit.PositiveButton()->Press();
    ASSERT_TRUE(Exited());
    EXPECT_EQ(runtime->GetWorld().ActiveScene().Name(), TrelkConstants::ExitTransitionSceneName);
}

TEST_F(ViewShellModuleTest, TheCreationScenesSoundsReachTheAppWideAudioOutput) {
    Start();
    // The cast finds the recording player behind the app-wide interface; a null result means that
    // another output was bound.
    auto* output = dynamic_cast<platform::RecordingAudioPlayer*>(
        &module->AppContext().Resolve<platform::IAudioPlayer>());
    ASSERT_NE(output, nullptr);
    EnterCreation();
    module->Resolve<SoundManager>().PlayContentPlacementSfx();
    // Exactly one entry also shows that entering the scene played nothing by itself.
    ASSERT_EQ(output->Played().size(), 1u);
    EXPECT_EQ(output->Played()[0].Clip, "ContentPlacementSfx");
    EXPECT_EQ(output->Played()[0].Source, std::string(ViewShellObjects::SoundManager));
}

TEST_F(ViewShellModuleTest, BackInTheDiscoverySceneExitsAtOnce) {
    Start();
    Send("SetFirebaseToken", "token-1");
    content.objects = 3;  // bound in the creation scene only
    Send("LiveViewSpray", "trelk-1");
    ASSERT_TRUE(RunUntil([this] { return hiddenSignals == 1; }));
    // The exit popup does not exist in this scene, so the button has nothing to ask with, even
    // though a count of 3 would bring up the question in the creation scene.
    EXPECT_FALSE(ViewShellPopups::Get(PopupName::ExitCreationPopup));
    BackButton().Press();
    ASSERT_TRUE(Exited());
}

}  // namespace
}  // namespace trelk::testing
