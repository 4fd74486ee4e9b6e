/*
 * Checks the module's app-wide and per-scene services: stored preferences, the host bridge, local
 * image files, and the lifetime and injection of scene services. The fixture's options are read
 * when the runtime is first built, so a test that changes them does so before Runtime() or
 * StartModule(). Commands enter through Send() or the signal bus, and results are read from the
 * bridge's recorded calls, the captured log or the dependency contexts. The image tests need no
 * running module; they point TrelkUtils at a cache folder inside the test's scratch folder.
 */
#include "CoreRuntime.h"

#include "engine/base/log.h"
#include "engine/di/DiErrors.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/GameObject.h"
#include "module/core/ArModuleLifecycleManager.h"
#include "module/core/SafeArea.h"

#include <fstream>
#include <iterator>

namespace trelk::testing {
namespace {

using CoreServicesTest = CoreRuntimeTest;

TEST_F(CoreServicesTest, FirstTimeScanningSurvivesARestartOfThePreferenceStore) {
    StartModule();
    EXPECT_TRUE(App().IsFirstTimeScanning());
    App().SetFirstTimeScanning(false);
    EXPECT_FALSE(App().IsFirstTimeScanning());

    // The next StartModule() builds a new runtime from the same options, so it opens the same
    // preferences file and the value checked next must have come from disk.
    EndModule();  // closes the store
    StartModule();
    EXPECT_FALSE(App().IsFirstTimeScanning());
    // Any stored value counts as "has scanned", true included.
    App().SetFirstTimeScanning(true);
    EXPECT_FALSE(App().IsFirstTimeScanning());
}

// The engine's pause and resume reach the module's own lifecycle manager through the wiring.
TEST_F(CoreServicesTest, ResumeAfterLeavingReannouncesTheModuleOutsideAndroid) {
    struct Case {
        ExitReason reason;
        bool paused;
        size_t expectedAnnouncements;
    };
    // The fields are the exit reason, the paused flag and the expected number of announcements.
    // Only a resume (false) after a real exit reason announces the module: UserExit with false
    // gives 1, None with false gives 0, and UserExit with true gives 0.
    const Case cases[] = {
        {ExitReason::UserExit, false, 1},
        {ExitReason::Publish, false, 1},
        {ExitReason::None, false, 0},
        {ExitReason::UserExit, true, 0},
    };
    StartModule();
    // Lets the start-up announcement happen before the counting begins.
    Step();
    for (const Case& c : cases) {
        // Calls add up in the bridge, so without clearing them each case would also count the
        // announcements of start-up and of earlier cases.
        Host().ClearCalls();
        App().SetExitReason(c.reason);
        engine::ScopedLogCapture capture;
        Runtime().Lifecycle().RaisePause(c.paused);
        EXPECT_EQ(Host().CountOf("onUnityReady"), c.expectedAnnouncements)
            << ToString(c.reason) << " " << c.paused;
        EXPECT_TRUE(
            capture.Contains(c.paused ? "Dev_ApplicationPaused" : "Dev_ApplicationResumed"));
        EXPECT_TRUE(capture.Contains(std::string(ToString(c.reason))));
    }

    // On Android the host re-announces the module itself.
    Host().ClearCalls();
    App().SetExitReason(ExitReason::UserExit);
    auto object = engine::GameObject::Create("Lifecycle");
    (void)object->AddComponent<ArModuleLifecycleManager>(App(), Host(), Runtime().Lifecycle(),
                                                         true);
    // The module's own manager was built for a non-Android run and would announce on resume.
    // Disabling it leaves the hand-made one, built with the Android flag true, as the one under
    // test.
    module->AppContext().Resolve<ArModuleLifecycleManager>().SetEnabled(false);
    engine::ScopedLogCapture capture;
    Runtime().Lifecycle().RaisePause(false);
    EXPECT_EQ(Host().CountOf("onUnityReady"), 0u);
    EXPECT_TRUE(capture.Texts().empty());
    engine::Object::DestroyImmediate(object);
}

TEST_F(CoreServicesTest, AndroidWithoutAHostBridgeFailsNamingTheMissingType) {
    options.RunningOnAndroid = true;
    (void)Runtime();
    // Caught by hand because the test needs the exception's type name, which EXPECT_THROW would
    // not give it.
    try {
        module->Start();
        FAIL() << "the app-wide context was built without a host bridge";
    } catch (const engine::MissingBindingError& error) {
        EXPECT_NE(error.TypeName().find("INativeAPIManager"), std::string::npos) << error.what();
    }
}

TEST_F(CoreServicesTest, AGivenHostBridgeIsTheOneBound) {
    // The factory passes ownership to the module, and this pointer is kept only to compare and
    // inspect. The factory may run only once: a second call would give the same object to two
    // owners and delete it twice.
    auto* made = new NativeAPIManagerEditor();
    options.NativeApi = [made] { return std::unique_ptr<INativeAPIManager>(made); };
    StartModule();
    Step();
    EXPECT_EQ(&module->AppContext().Resolve<INativeAPIManager>(), made);
    EXPECT_EQ(made->CountOf("onUnityReady"), 1u);
}

TEST_F(CoreServicesTest, EditorBridgeLogsEventsAndRecordsCalls) {
    NativeAPIManagerEditor bridge;
    engine::ScopedLogCapture capture;
    bridge.LogEvent("create_trelk_done_tapped", R"({"Platform":"Linux"})");
    bridge.GoToPublish(R"({"id":1})");
    EXPECT_TRUE(capture.Contains(
        "[NativeAPIManagerEditor] LogEvent - Name: create_trelk_done_tapped, Data: "
        R"({"Platform":"Linux"})"));
    // Calls are recorded in the order made, with their arguments unchanged, so the whole list can
    // be compared at once.
    EXPECT_EQ(bridge.Calls(),
              (std::vector<HostCall>{
                  {"logEvent", {"create_trelk_done_tapped", R"({"Platform":"Linux"})"}},
                  {"goToPublish", {R"({"id":1})"}}}));
    EXPECT_EQ(bridge.GetARCoreAuthToken(), "");
    EXPECT_EQ(bridge.GetSafeArea(), EngineSafeArea());
}

// Binary mode keeps every byte as written, including 0 and 255. A file that cannot be opened reads
// as an empty string.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(CoreServicesTest, SaveImageLocallyWritesUnderTheCacheAndReplaces) {
    TrelkUtils::SetTemporaryCachePath(folder / "cache");
    const std::vector<uint8_t> first = {1, 2, 3, 0, 255};
    const std::vector<uint8_t> second = {9};
    const auto path = TrelkUtils::SaveImageLocally("PublishImages", "photo.jpg", first);
    EXPECT_EQ(path, folder / "cache" / "PublishImages" / "photo.jpg");
    // The length is given because the data holds a zero byte; without it the expected string would
    // end after three bytes.
    EXPECT_EQ(ReadFile(path), std::string("\x01\x02\x03\x00\xff", 5));
    (void)TrelkUtils::SaveImageLocally("PublishImages", "photo.jpg", second);
    // One byte replaces five, so this also shows that the old content is cut off and not merely
    // overwritten at the front.
    EXPECT_EQ(ReadFile(path), "\x09");
}

TEST_F(CoreServicesTest, SaveImageLocallyRefusesNamesThatLeaveTheCache) {
    TrelkUtils::SetTemporaryCachePath(folder / "cache");
    const std::vector<uint8_t> bytes = {1};
    // The folder may neither be absolute nor climb out: "a/../../b" goes down one level and up
    // two, ending beside the cache. The file name must be a single non-empty part, so "x/a.png" is
    // refused even though it would stay inside.
    const std::pair<const char*, const char*> bad[] = {
        {"../outside", "a.png"},      {"/tmp", "a.png"},     {"PublishImages", "../a.png"},
        {"PublishImages", "x/a.png"}, {"PublishImages", ""}, {"a/../../b", "a.png"},
    };
    for (const auto& [directory, name] : bad) {
        EXPECT_THROW((void)TrelkUtils::SaveImageLocally(directory, name, bytes),
                     std::invalid_argument)
            << directory << " " << name;
    }
    // This is where "../outside" would lead, so the refusal must come before any folder is
    // created.
    EXPECT_FALSE(std::filesystem::exists(folder / "outside"));
}

TEST_F(CoreServicesTest, FileSystemErrorsReachTheCaller) {
    // A file where the folder should be.
    std::filesystem::create_directories(folder / "cache");
    // The temporary stream is flushed and closed at the end of this statement, so the file is on
    // disk before the save is tried.
    std::ofstream(folder / "cache" / "Blocked") << "x";
    TrelkUtils::SetTemporaryCachePath(folder / "cache");
    const std::vector<uint8_t> bytes = {1};
    EXPECT_THROW((void)TrelkUtils::SaveImageLocally("Blocked", "a.png", bytes),
                 std::filesystem::filesystem_error);
}

TEST_F(CoreServicesTest, SceneServicesEndWithTheirScene) {
    StartModule();
    ASSERT_NE(module->SceneContext(), nullptr);
    // Valid only until the next scene load, since the context ends with its scene; it is read
    // before the command is sent.
    engine::DiContext* startup = module->SceneContext();
    EXPECT_EQ(startup->Name(), "Startup");
    Send("CreateSpray");
    EXPECT_EQ(module->SceneContext()->Name(), "Creation");
    EXPECT_NO_THROW((void)module->SceneContext()->Resolve<ARCreationManagerSettings>());
    Bus().Fire(TrelkSignals::Core::ExitArModuleSignal{});
    ASSERT_TRUE(StepUntil([&] { return ActiveScene() == "ExitTransition"; }));
    // The transition scene has no context of its own, so scene services cannot be resolved while
    // the module is leaving.
    EXPECT_EQ(module->SceneContext(), nullptr);
}

}  // namespace
}  // namespace trelk::testing

namespace trelk::testing {
namespace {

// A hand-placed scene component that takes one scene service and one app-wide service.
class ProbeView final : public engine::Component, public engine::IInjectable {
public:
    // Stores addresses and not copies, so the test can check that these are the very instances
    // held by the contexts. Both stay null until injection has run.
    void Inject(engine::Resolver& resolver) override {
        settings = &resolver.Resolve<ARCreationManagerSettings>();
        app = &resolver.Resolve<AppController>();
    }
    const ARCreationManagerSettings* settings = nullptr;
    const AppController* app = nullptr;
};

TEST_F(CoreServicesTest, SceneObjectsAreBuiltFirstAndInjectedFromTheSceneContext) {
    (void)Runtime();
    engine::Handle<ProbeView> probe;
    // Runs while the Creation scene is loading, not here. It writes to the local handle by
    // reference, so the handle has to outlive that load.
    module->DefineScene("Creation").objects.push_back([&](engine::Scene&) {
        auto view = engine::GameObject::Create("ProbeView");
        view->SetActive(false);  // injected even while inactive
        probe = view->AddComponent<ProbeView>();
    });
    module->Start();
    Send("CreateSpray");
    ASSERT_TRUE(probe);
    // Equal addresses show that the component got the scene's own instance and not a second one
    // built for it.
    EXPECT_EQ(probe->settings, &module->SceneContext()->Resolve<ARCreationManagerSettings>());
    EXPECT_EQ(probe->settings->PlaneFadeDuration,
              module->Settings().ARCreationManager.PlaneFadeDuration);
    EXPECT_EQ(probe->app, &App());
}

}  // namespace
}  // namespace trelk::testing
