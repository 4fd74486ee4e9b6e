// The analytics services in the real app-wide context: bound at their step, alive across scene
// loads, reaching the host through the desktop bridge.

#include "AnalyticsTestSupport.h"
#include "engine/base/ApplicationLifecycle.h"
#include "engine/base/FrameLoop.h"
#include "engine/scene/Runtime.h"
#include "module/analytics/AnalyticsInstaller.h"
#include "module/analytics/AnalyticsManager.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/analytics/CustomFirebaseAnalyticsProvider.h"
#include "platform/device/DesktopDeviceInfo.h"
#include "module/core/AppController.h"
#include "module/core/NativeAPIManagerEditor.h"
#include "module/core/NativeController.h"
#include "module/core/TrelkModule.h"
#include "module/core/TrelkSignals.h"
#include "module/core/TrelkUtils.h"
#include "module/core/WiringSlots.h"

#include "tests/module/support/TestRuntime.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <filesystem>
#include <memory>

namespace trelk::testing {
namespace {

// Runs the whole module against the desktop host bridge. Tests begin with Start, except the one
// that leaves analytics out, and read the result from the calls the bridge has recorded.
class AnalyticsWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The paths go into the options here because the runtime is built from them later, in
        // Start or in the test body.
        options.PreferencesFile = folder / "prefs" / "preferences.sqlite";
        options.TemporaryCacheFolder = folder / "cache";
    }

    void TearDown() override {
        // A plain pointer into the runtime, so it is cleared before the runtime goes. The calls
        // after the reset undo state kept outside the runtime, which would otherwise carry over
        // into the next test; the test without the analytics installer depends on that.
        module = nullptr;
        runtime.reset();
        RestoreScreen();
        ClearWiring();
        TrelkUtils::SetUnloadUnusedAssetsHook({});
    }

    // Null: the runtime's own device source.
    void Start(platform::IDeviceInfo* deviceInfo) {
        options.DeviceInfo = deviceInfo;
        // The wiring has to be registered before the runtime is made, since its app-wide context
        // is bound from it.
        UseAnalytics();
        runtime = MakeTestRuntime(options);
        module = &runtime->Module();
        runtime->Start();
        runtime->Step();
    }

    // A host message, handled in the next frame as one from the host.
    void Send(const std::string& method, const std::string& argument = "") {
        ASSERT_TRUE(NativeController::ReceiveMessage(method, argument));
        runtime->Step();
    }

    void Exit() {
        // The bridge keeps its calls for the whole test. Without the earlier count, the second
        // Exit of a test would be satisfied by the first one's call and return before the scene is
        // left.
        const size_t before = Host().CountOf("exitArScene");
        module->AppContext().Resolve<engine::SignalBus>().Fire(
            TrelkSignals::Core::ExitArModuleSignal{});
        ASSERT_TRUE(runtime->RunUntil([&] { return Host().CountOf("exitArScene") > before; }));
    }

    [[nodiscard]] NativeAPIManagerEditor& Host() {
        return module->AppContext().Resolve<NativeAPIManagerEditor>();
    }

    [[nodiscard]] size_t EventsNamed(const std::string& name) {
        size_t count = 0;
        for (const HostCall& call : Host().CallsTo("logEvent")) {
            // The first argument of a logEvent call is the event name, the second its JSON.
            count += call.arguments.at(0) == name ? 1 : 0;
        }
        return count;
    }

    FakeDeviceInfo fake;
    engine::testing::ScratchFolder scratch;
    // Initialized from scratch, so it must stay declared below it.
    std::filesystem::path folder = scratch.Path();
    TrelkModuleOptions options;
    std::unique_ptr<TrelkRuntime> runtime;
    TrelkModule* module = nullptr;
};

TEST_F(AnalyticsWiringTest, TheServicesAreAppWideAndTheProviderIsTheHostBridge) {
    Start(&fake);
    engine::DiContext& app = module->AppContext();
    auto& manager = app.Resolve<AnalyticsManager>();
    // Both sides are compared as interface pointers: the interface and the class must resolve to
    // one object, or events sent through one would miss the state of the other.
    EXPECT_EQ(&app.Resolve<IAnalyticsManager>(), static_cast<IAnalyticsManager*>(&manager));
    EXPECT_EQ(manager.GetGameObject().Name(), "AnalyticsManager");
    // Exactly one provider is expected; a second would receive each event as well. The
    // dynamic_cast below confirms that it is the one leading to the host.
    const std::vector<IAnalyticsProvider*> providers = app.ResolveAll<IAnalyticsProvider>();
    ASSERT_EQ(providers.size(), 1u);
    EXPECT_NE(dynamic_cast<CustomFirebaseAnalyticsProvider*>(providers[0]), nullptr);

    // Scene services reach the same instance through their context's parent.
    auto* product = &app.Resolve<ArAnalyticsManager>();
    Send("CreateSpray");
    ASSERT_EQ(module->SceneContext()->Name(), "Creation");
    EXPECT_EQ(&module->Resolve<ArAnalyticsManager>(), product);

    // Runs the full path from product event through manager and provider to the host. A count of
    // one also shows that opening the Creation scene logged nothing itself.
    product->UserTappedOutsideARPlane();
    const auto calls = Host().CallsTo("logEvent");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(
        calls[0].arguments,
        (std::vector<std::string>{
            "create_trelk_plane_outside_tapped",
            R"({"Platform":"TestOS","Device_high_level":"Test Phone","OS_version":"TestOS 14"})"}));
}

// The once-flags live in the app-wide ArAnalyticsManager, so leaving and opening scenes does not
// reset them. Three rotations over two creation visits give one event.
TEST_F(AnalyticsWiringTest, OnceEventsStaySentAcrossSceneChanges) {
    Start(&fake);
    auto& product = module->AppContext().Resolve<ArAnalyticsManager>();

    Send("CreateSpray");
    product.UserRotatedCreationContent();
    product.UserRotatedCreationContent();
    product.SegmentationToggled(AppMode::Creation, "");
    Exit();

    Send("CreateSpray");
    ASSERT_EQ(module->SceneContext()->Name(), "Creation");
    product.UserRotatedCreationContent();
    Exit();

    Send("LiveViewSpray", "trelk-9");
    ASSERT_EQ(module->SceneContext()->Name(), "Discovery");
    // Sends nothing, because the toggle in the first creation visit already used the flag that
    // both modes share. The tool event below has its own flag, unused so far, and does go out.
    product.SegmentationToggled(AppMode::Discovery, "trelk-9");
    product.DiscoveryFirstUseTool("Like", "trelk-9");

    EXPECT_EQ(EventsNamed("create_trelk_content_rotated"), 1u);
    EXPECT_EQ(EventsNamed("create_trelk_segmentation_tapped"), 1u);
    EXPECT_EQ(EventsNamed("discover_segmentation_tapped"), 0u);
    EXPECT_EQ(EventsNamed("discover_first_tool_selected"), 1u);
}

TEST_F(AnalyticsWiringTest, TheLogEventSignalAndLifecycleMomentsReachTheHost) {
    Start(&fake);
    engine::DiContext& app = module->AppContext();
    // No frame is stepped between these calls and the check, so the signal and both lifecycle
    // moments must reach the host directly, in the order they were raised.
    app.Resolve<engine::SignalBus>().Fire(TrelkSignals::Analytics::LogEvent{
        "later_sender", AnalyticsEventData{{"k", std::string("v")}}});
    auto& lifecycle = app.Resolve<engine::ApplicationLifecycle>();
    lifecycle.RaiseLowMemory();
    EXPECT_TRUE(lifecycle.RequestQuit());

    const auto calls = Host().CallsTo("logEvent");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(
        calls[0].arguments[1],
        R"({"k":"v","Platform":"TestOS","Device_high_level":"Test Phone","OS_version":"TestOS 14"})");
    EXPECT_EQ(calls[1].arguments[0], "Dev_LowMemoryWarning");
    EXPECT_EQ(calls[1].arguments[1],
              R"({"Dev_AllocatedRam":3.0,"Dev_ReservedRam":12.0,"Dev_MonoRam":0.5,)"
              R"("Platform":"TestOS","Device_high_level":"Test Phone","OS_version":"TestOS 14"})");
    EXPECT_EQ(calls[2].arguments[0], "Dev_UserWantsToQuit");
}

TEST_F(AnalyticsWiringTest, WithoutADeviceSourceTheDesktopOneReadsThisMachine) {
    Start(nullptr);
    // With a null device source in the options, the context has to supply the desktop
    // implementation itself.
    EXPECT_NE(dynamic_cast<platform::DesktopDeviceInfo*>(
                  &module->AppContext().Resolve<platform::IDeviceInfo>()),
              nullptr);
    const AnalyticsEventData& defaults =
        module->AppContext().Resolve<AnalyticsManager>().DefaultParameters();
    // The expected values are asked from the running system and not written as literals, so the
    // test holds on any machine with uname.
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    // Find returns null for a missing key, so this is asserted before the pointer is dereferenced.
    // std::get would throw if the value were not text.
    ASSERT_NE(defaults.Find("Platform"), nullptr);
    EXPECT_EQ(std::get<std::string>(*defaults.Find("Platform")), names.sysname);
    const std::string os = std::get<std::string>(*defaults.Find("OS_version"));
    // Only the kernel release has to occur somewhere in the text; the rest of the OS string is
    // left open. The full text is printed on failure.
    EXPECT_NE(os.find(names.release), std::string::npos) << os;
}

TEST_F(AnalyticsWiringTest, WithoutTheAnalyticsInstallerNothingOfAnalyticsIsBound) {
    // Builds the runtime directly instead of through Start, which would register analytics.
    // TryResolve then answers null for a type that is not bound, and the module has to start
    // without these services.
    runtime = MakeTestRuntime(options);
    module = &runtime->Module();
    runtime->Start();
    EXPECT_EQ(module->AppContext().TryResolve<ArAnalyticsManager>(), nullptr);
    EXPECT_EQ(module->AppContext().TryResolve<IAnalyticsProvider>(), nullptr);
}

}  // namespace
}  // namespace trelk::testing
