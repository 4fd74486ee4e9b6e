// The analytics manager: default parameters, provider fan-out and its error isolation, the LogEvent
// signal, the device and lifecycle events, and what the host finally receives.

#include "AnalyticsTestSupport.h"
#include "engine/base/log.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Runtime.h"
#include "module/analytics/AnalyticsManager.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/analytics/CustomFirebaseAnalyticsProvider.h"
#include "module/core/NativeAPIManagerEditor.h"
#include "module/core/SignalsInstaller.h"

#include <gtest/gtest.h>

#include <memory>

namespace trelk::testing {
namespace {

// The three answers FakeDeviceInfo gives unless a test changes them. DefaultsJson spells the same
// entries in the same order; the two must be changed together with the fake, because the host's
// JSON is compared as plain text.
const AnalyticsEventData Defaults{
    {"Platform", "TestOS"}, {"Device_high_level", "Test Phone"}, {"OS_version", "TestOS 14"}};
// Has no braces, so it can stand alone between "{" and "}" or follow an event's own parameters
// after a comma.
constexpr const char* DefaultsJson =
    R"("Platform":"TestOS","Device_high_level":"Test Phone","OS_version":"TestOS 14")";

// Builds the expected data of an event as a provider sees it: the event's own entries first, then
// the defaults. The argument is a copy, so the caller's set stays as it was.
AnalyticsEventData WithDefaults(AnalyticsEventData data) {
    for (const auto& [key, value] : Defaults.Entries()) {
        data.Set(key, value);
    }
    return data;
}

// Each test calls Make itself instead of getting a ready manager, so it can first change the fake
// device or choose the providers and their order.
class AnalyticsManagerTest : public ::testing::Test {
protected:
    // Runs before the test body, so the signals are installed on the bus by the time Make creates
    // a component that subscribes to them.
    void SetUp() override { SignalsInstaller::Install(bus); }

    // A manager on its own object, as the app-wide wiring makes it.
    AnalyticsManager& Make(std::vector<IAnalyticsProvider*> providers) {
        // The handles are kept in the fixture so a test can disable the component or destroy its
        // object later. The provider list holds plain pointers; the providers themselves stay with
        // the fixture or the test.
        object = runtime.GetWorld().CreateGameObject("AnalyticsManager");
        manager =
            object->AddComponent<AnalyticsManager>(bus, lifecycle, device, std::move(providers));
        return *manager;
    }

    // The collaborators outlive the runtime, whose world destroys the manager's object first.
    engine::SignalBus bus;
    engine::ApplicationLifecycle lifecycle;
    FakeDeviceInfo device;
    NativeAPIManagerEditor host;
    CustomFirebaseAnalyticsProvider firebase{host};
    RecordingProvider recording;
    // Must stay below the bus, lifecycle, device and providers. Members are destroyed in reverse
    // order of declaration, so the runtime and its world go while those are still alive.
    engine::testing::Runtime runtime;
    engine::Handle<engine::GameObject> object;
    engine::Handle<AnalyticsManager> manager;
};

// Covers both ways of having no parameters: the product call passes no data at all, the direct
// call passes an empty set. Either way the host gets the three default keys and nothing else.
TEST_F(AnalyticsManagerTest, AnEventWithoutParametersReachesTheHostWithExactlyTheDefaultKeys) {
    AnalyticsManager& analytics = Make({&firebase});
    ArAnalyticsManager product(analytics);
    product.Initialize();

    product.UserTappedInsideARPlane();
    analytics.LogEvent("empty_map", AnalyticsEventData{});

    // ASSERT rather than EXPECT, because the lines below index into the calls and must not run
    // with fewer than two.
    ASSERT_EQ(host.CountOf("logEvent"), 2u);
    const auto calls = host.CallsTo("logEvent");
    EXPECT_EQ(calls[0].arguments,
              (std::vector<std::string>{"create_trelk_plane_inside_tapped",
                                        "{" + std::string(DefaultsJson) + "}"}));
    EXPECT_EQ(calls[1].arguments,
              (std::vector<std::string>{"empty_map", "{" + std::string(DefaultsJson) + "}"}));
}

TEST_F(AnalyticsManagerTest, TheHostReceivesTextBooleanIntegerAndFloatInTheRecordsJsonForm) {
    AnalyticsManager& analytics = Make({&firebase});
    analytics.LogEvent("mixed", AnalyticsEventData{{"tool", "Text"},
                                                   {"skipped", true},
                                                   {"count", int32_t{-3}},
                                                   {"time", 0.1f},
                                                   {"whole", 12.0f},
                                                   {"ms", uint32_t{12000}}});
    const auto calls = host.CallsTo("logEvent");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments[0], "mixed");
    // The keys appear in the order they were given, with the defaults last. A change of order
    // fails here even if the JSON would mean the same.
    EXPECT_EQ(calls[0].arguments[1],
              R"({"tool":"Text","skipped":true,"count":-3,"time":0.1,"whole":12.0,"ms":12000,)" +
                  std::string(DefaultsJson) + "}");
}

// The second event is sent without data, yet the provider receives a set holding the defaults:
// providers take a reference to the data, never an empty optional.
TEST_F(AnalyticsManagerTest, ProvidersReceiveTheEventsOwnParametersFollowedByTheDefaults) {
    AnalyticsManager& analytics = Make({&recording});
    analytics.LogEvent("a", AnalyticsEventData{{"trelk_id", "t-1"}, {"type", "public"}});
    analytics.LogEvent("b", std::nullopt);
    EXPECT_EQ(recording.events,
              (std::vector<LoggedEvent>{
                  {"a", WithDefaults(AnalyticsEventData{{"trelk_id", "t-1"}, {"type", "public"}})},
                  {"b", Defaults}}));
}

// The failing provider comes first in the list, so an exception that escaped the loop would keep
// both others from getting the event.
TEST_F(AnalyticsManagerTest, AProviderThatThrowsDoesNotStopTheNextOne) {
    ThrowingProvider failing;
    AnalyticsManager& analytics = Make({&failing, &recording, &firebase});
    engine::ScopedLogCapture capture;

    analytics.LogEvent("after_failure", AnalyticsEventData{{"tool", "Text"}});
    analytics.LogEvent("again", std::nullopt);

    // Two calls for two events: a provider that threw once is still asked the next time and is not
    // dropped from the list.
    EXPECT_EQ(failing.calls, 2);
    ASSERT_EQ(recording.events.size(), 2u);
    EXPECT_EQ(recording.events[0].name, "after_failure");
    EXPECT_EQ(host.CountOf("logEvent"), 2u);
    // The log entry has to name the event, the provider's type and the exception's text, so a
    // failure can be traced to one provider.
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error,
                                 "[AnalyticsManager] LogEvent after_failure: provider "
                                 "trelk::testing::ThrowingProvider failed: provider is down"));
}

// JSON has no way to write NaN, so the host provider refuses the event and the error names the
// parameter. It stands first in the list, which also shows that its refusal does not reach the
// recording provider.
TEST_F(AnalyticsManagerTest, AFloatJsonCannotHoldIsRefusedByTheHostProviderOnly) {
    AnalyticsManager& analytics = Make({&firebase, &recording});
    engine::ScopedLogCapture capture;
    analytics.LogEvent("bad_float", AnalyticsEventData{{"time", NAN}});
    EXPECT_EQ(host.CountOf("logEvent"), 0u);
    // Checks the count and not the data, since NaN compares unequal even to itself.
    EXPECT_EQ(recording.events.size(), 1u);
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "analytics parameter 'time'"));
}

// An event cannot override the device's own values. Its OS_version and Platform give way to the
// defaults, its unrelated "tool" entry stays, and a warning names the parameter concerned.
TEST_F(AnalyticsManagerTest, TheDefaultKeysAreTheDevicesEvenWhenAnEventCarriesThem) {
    AnalyticsManager& analytics = Make({&recording});
    engine::ScopedLogCapture capture;
    analytics.LogEvent(
        "spoof", AnalyticsEventData{{"OS_version", "Fake 1"}, {"tool", "Text"}, {"Platform", "X"}});
    ASSERT_EQ(recording.events.size(), 1u);
    EXPECT_EQ(recording.events[0].data, WithDefaults(AnalyticsEventData{{"tool", "Text"}}));
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Warning,
                                 "[AnalyticsManager] LogEvent spoof: the parameter OS_version"));
}

// The refusal happens before the fan-out, so no provider sees the event, and an error is logged.
TEST_F(AnalyticsManagerTest, AnEventWithoutANameIsRefused) {
    AnalyticsManager& analytics = Make({&recording});
    engine::ScopedLogCapture capture;
    analytics.LogEvent("", AnalyticsEventData{{"tool", "Text"}});
    EXPECT_TRUE(recording.events.empty());
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "[AnalyticsManager] LogEvent: an event"));
}

TEST_F(AnalyticsManagerTest, DefaultsThatCannotBeReadAreSentAsUnknown) {
    // Changed before Make, so the manager cannot have read the earlier model name.
    device.model = "";
    AnalyticsManager& analytics = Make({&recording});
    analytics.LogEvent("e", std::nullopt);
    // The key is still sent, with "Unknown" as its value, so each event keeps the same three
    // default keys.
    EXPECT_EQ(recording.events[0].data, (AnalyticsEventData{{"Platform", "TestOS"},
                                                            {"Device_high_level", "Unknown"},
                                                            {"OS_version", "TestOS 14"}}));
}

// The returned reference is not needed: the component subscribes by itself. Events are checked
// right after Fire with no frame in between, so delivery must happen inside the call.
TEST_F(AnalyticsManagerTest, TheLogEventSignalIsSentLikeACall) {
    Make({&recording});
    bus.Fire(
        TrelkSignals::Analytics::LogEvent{"from_signal", AnalyticsEventData{{"n", int32_t{1}}}});
    bus.Fire(TrelkSignals::Analytics::LogEvent{"absent", std::nullopt});
    EXPECT_EQ(recording.events,
              (std::vector<LoggedEvent>{
                  {"from_signal", WithDefaults(AnalyticsEventData{{"n", int32_t{1}}})},
                  {"absent", Defaults}}));
}

// The expected values are the fake device's: the screen size joined into one text, the texture
// size as an integer, the battery as a float and the safe area as a nested object of floats.
TEST_F(AnalyticsManagerTest, SystemInfoCarriesScreenGpuBatteryAndSafeArea) {
    AnalyticsManager& analytics = Make({&firebase});
    analytics.TrackDevSystemInfoAnalytics();
    const auto calls = host.CallsTo("logEvent");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments[0], "Dev_SystemInfo");
    EXPECT_EQ(calls[0].arguments[1],
              R"({"Dev_ScreenSize":"Width: 1080, Height: 2340","Dev_GPUTexSize":4096,)"
              R"("Dev_BatteryLife":0.5,)"
              R"("Dev_ScreenSafeArea":{"x":0.0,"y":96.0,"width":1080.0,"height":2200.0},)" +
                  std::string(DefaultsJson) + "}");
}

// The first value that cannot be read ends the gathering: the event goes out with the values
// read before it, and the error is logged.
TEST_F(AnalyticsManagerTest, SystemInfoStopsAtTheFirstValueThatCannotBeRead) {
    // The screen size is read before this value, battery and safe area after it. The last two are
    // therefore missing from the event although the fake could answer both.
    device.maxTextureSize.reset();
    AnalyticsManager& analytics = Make({&recording});
    engine::ScopedLogCapture capture;
    analytics.TrackDevSystemInfoAnalytics();
    ASSERT_EQ(recording.events.size(), 1u);
    EXPECT_EQ(recording.events[0].data,
              WithDefaults(AnalyticsEventData{{"Dev_ScreenSize", "Width: 1080, Height: 2340"}}));
    // The entry names the key being read and carries the fake's own failure text.
    EXPECT_TRUE(capture.Contains(
        engine::LogLevel::Error,
        "[AnalyticsManager] TrackDevSystemInfoAnalytics: Dev_GPUTexSize: no GPU here"));
}

// The fake reports bytes, and the event carries them divided by 1048576: 3 << 20 becomes 3.0, 12
// << 20 becomes 12.0, and 1 << 19, which is 524288, becomes 0.5.
TEST_F(AnalyticsManagerTest, LifecycleMomentsAreReportedWithMemoryInMebibytes) {
    Make({&recording});
    const AnalyticsEventData memory{
        {"Dev_AllocatedRam", 3.0f}, {"Dev_ReservedRam", 12.0f}, {"Dev_MonoRam", 0.5f}};

    lifecycle.RaiseLowMemory();
    // Reporting the wish to quit must not veto it, so the request still returns true.
    EXPECT_TRUE(lifecycle.RequestQuit());
    lifecycle.RaiseQuitting();
    // One pause notification with a flag yields two event names, paused for true and resumed for
    // false.
    lifecycle.RaisePause(true);
    lifecycle.RaisePause(false);

    EXPECT_EQ(recording.events,
              (std::vector<LoggedEvent>{{"Dev_LowMemoryWarning", WithDefaults(memory)},
                                        {"Dev_UserWantsToQuit", WithDefaults(memory)},
                                        {"Dev_AppQuitting", WithDefaults(memory)},
                                        {"Dev_ApplicationPaused", WithDefaults(memory)},
                                        {"Dev_ApplicationResumed", WithDefaults(memory)}}));
}

// Losing the memory figures costs the event only those three parameters. It still goes out with
// the defaults, and the error names the lifecycle event concerned.
TEST_F(AnalyticsManagerTest, ALifecycleMomentWithoutMemoryFiguresIsStillReported) {
    device.memory.reset();
    Make({&recording});
    engine::ScopedLogCapture capture;
    lifecycle.RaiseLowMemory();
    EXPECT_EQ(recording.events, (std::vector<LoggedEvent>{{"Dev_LowMemoryWarning", Defaults}}));
    EXPECT_TRUE(
        capture.Contains(engine::LogLevel::Error,
                         "[AnalyticsManager] Dev_LowMemoryWarning: memory figures unavailable"));
}

TEST_F(AnalyticsManagerTest, SubscriptionsFollowTheComponentsEnabledState) {
    Make({&recording});
    EXPECT_EQ(bus.SubscriberCount<TrelkSignals::Analytics::LogEvent>(), 1u);
    // The four are low memory, quit request, quitting and pause; the pause subscription serves
    // both paused and resumed.
    EXPECT_EQ(lifecycle.SubscriberCount(), 4u);

    // Disabling and enabling again must not subscribe twice (the bus refuses a second pair).
    manager->SetEnabled(false);
    EXPECT_EQ(bus.SubscriberCount<TrelkSignals::Analytics::LogEvent>(), 0u);
    EXPECT_EQ(lifecycle.SubscriberCount(), 0u);
    manager->SetEnabled(true);
    EXPECT_EQ(lifecycle.SubscriberCount(), 4u);

    // Destroys the object at once and not at a later frame, so the counts can be checked on the
    // next line.
    engine::Object::DestroyImmediate(object);
    EXPECT_EQ(bus.SubscriberCount<TrelkSignals::Analytics::LogEvent>(), 0u);
    EXPECT_EQ(lifecycle.SubscriberCount(), 0u);
    // A subscription left behind would call into a destroyed component here. Nothing was logged
    // earlier in this test, so the recording must still be empty.
    bus.Fire(TrelkSignals::Analytics::LogEvent{"after_destroy", std::nullopt});
    lifecycle.RaiseLowMemory();
    EXPECT_TRUE(recording.events.empty());
}

}  // namespace
}  // namespace trelk::testing
