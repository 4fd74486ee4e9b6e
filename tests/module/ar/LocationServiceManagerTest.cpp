/*
 * Runs LocationServiceManager on a simulated desktop phone and checks when it asks for permission,
 * starts the service, gives up and reports a position. Start steps the clock once, notes the frame
 * and initialises the manager; the tests then step frames of 0.1 s and read the outcome from the
 * device's record, the captured log and IsStarting. The phone's location state or script has to be
 * set before Start, because the manager acts on it from Initialize onwards.
 */
#include "module/ar/LocationServiceManager.h"

#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/scene/Runtime.h"
#include "platform/device/DesktopDevice.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace trelk {
namespace {

using platform::LocationServiceStatus;
using platform::PermissionStatus;

// 0.1 s frames, so that the manager's waits land on whole frames.
class LocationServiceManagerTest : public ::testing::Test {
protected:
    LocationServiceManagerTest() {
        device = std::make_unique<platform::DesktopDevice>(scratch / "phone");
        // Two different values, so that the timeout test can see each setting arrive in its own
        // place at the service.
        settings.DesiredAccuracy = 5.0f;
        settings.DesiredUpdateDistance = 12.0f;
    }
    // The manager works through plain pointers to the device's services, so it is disposed of
    // while the device still exists. It is null in the test that builds its own manager.
    ~LocationServiceManagerTest() override {
        if (manager) {
            manager->Dispose();
        }
    }

    void Start() {
        // Stepping first makes startFrame the very frame in which Initialize runs, so later
        // differences count whole frames since the start.
        runtime.Step();
        startFrame = engine::Time::FrameCount();
        manager = std::make_unique<LocationServiceManager>(settings, &device->Location(),
                                                           &device->Permissions());
        manager->Initialize();
    }
    std::size_t Count(std::string_view service, std::string_view action) const {
        return device->Record().Find(service, action).size();
    }

    engine::testing::Runtime runtime{0.1};
    engine::testing::ScratchFolder scratch;
    std::unique_ptr<platform::DesktopDevice> device;
    AppSettings settings;
    std::unique_ptr<LocationServiceManager> manager;
    int64_t startFrame = 0;
};

TEST_F(LocationServiceManagerTest, AlreadyRunningMeansNoRequestNoStartAndNoLog) {
    device->Location().ForceStatus(LocationServiceStatus::Running);
    engine::ScopedLogCapture log;
    Start();
    EXPECT_FALSE(manager->IsStarting());
    runtime.RunFrames(3);
    EXPECT_EQ(Count("permissions", "request"), 0u);
    EXPECT_EQ(Count("location", "start"), 0u);
    // The message after << is evaluated only when the check fails, and then the list has a first
    // entry.
    EXPECT_TRUE(log.Texts().empty()) << log.Texts().front();
}

TEST_F(LocationServiceManagerTest, AServiceThatStaysInitialisingTimesOutOnceAfterTwentySeconds) {
    // The service goes to Initializing at once and stays there, so the manager's own time limit is
    // what ends the start.
    device->Location().SetStartScript({LocationServiceStatus::Initializing, 0.0});
    engine::ScopedLogCapture log;
    Start();
    ASSERT_EQ(Count("location", "start"), 1u);
    EXPECT_EQ(device->Location().DesiredAccuracy(), 5.0f);
    EXPECT_EQ(device->Location().UpdateDistance(), 12.0f);
    ASSERT_TRUE(runtime.RunUntil([&] { return !manager->IsStarting(); }, 1000));
    // Twenty one-second waits of 0.1 s frames.
    EXPECT_EQ(engine::Time::FrameCount() - startFrame, 200);
    const std::vector<std::string> lines = log.Texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[TRELK] Location service timed out"), std::string::npos) << lines[0];
    // Two more seconds, to show that the timeout is neither logged again nor followed by another
    // start.
    runtime.RunFrames(20);
    EXPECT_EQ(log.Texts().size(), 1u);
    EXPECT_EQ(Count("location", "start"), 1u);
}

TEST_F(LocationServiceManagerTest, LocationOffAtStartAsksAfterHalfASecondAndStartsOnlyOnceEnabled) {
    device->Location().SetLocationSwitch(false);
    Start();
    ASSERT_TRUE(runtime.RunUntil([&] { return Count("permissions", "request") == 1; }, 100));
    const auto request = device->Record().Find("permissions", "request").front();
    EXPECT_EQ(request.Subject, "android.permission.ACCESS_FINE_LOCATION");
    EXPECT_EQ(request.Frame - startFrame, 5) << "half a second of 0.1 s frames";

    runtime.RunFrames(50);  // the user leaves location off for a while
    EXPECT_EQ(Count("location", "start"), 0u);
    EXPECT_TRUE(manager->IsStarting());

    device->Location().SetLocationSwitch(true);
    const int64_t enabledFrame = engine::Time::FrameCount();
    ASSERT_TRUE(runtime.RunUntil([&] { return Count("location", "start") == 1; }, 10));
    // The manager notices the switch on the very next frame, so it looks every frame while it
    // waits and not at half-second steps.
    EXPECT_EQ(device->Record().Find("location", "start").front().Frame, enabledFrame + 1);
    engine::ScopedLogCapture log;
    ASSERT_TRUE(runtime.RunUntil([&] { return !manager->IsStarting(); }, 100));
    EXPECT_EQ(device->Location().Status(), LocationServiceStatus::Running);
    EXPECT_TRUE(log.Texts().empty());
    // Still the one request from the beginning: waiting for the switch does not ask the user
    // again.
    EXPECT_EQ(Count("permissions", "request"), 1u);
}

TEST_F(LocationServiceManagerTest, AFailedStartIsLoggedAndThePositionComesFromTheLastReading) {
    // The failure comes after two seconds, well inside the twenty-second limit, so the warning has
    // to be the one for a failed start and not the timeout.
    device->Location().SetStartScript({LocationServiceStatus::Failed, 2.0});
    device->Location().SetReading({48.8566, 2.3522, 35.0, 5.0f, 1.7e9});
    engine::ScopedLogCapture log;
    Start();
    ASSERT_TRUE(runtime.RunUntil([&] { return !manager->IsStarting(); }, 100));
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Warning, "[TRELK] Unable to determine devices location"));
    EXPECT_FALSE(log.Contains("timed out"));
    // The reading was set before the start failed and is still returned, so a failed service does
    // not clear the position.
    const GeoData here = manager->CurrentLocation();
    EXPECT_DOUBLE_EQ(here.Latitude, 48.8566);
    EXPECT_DOUBLE_EQ(here.Longitude, 2.3522);
}

TEST_F(LocationServiceManagerTest, WithoutALocationServiceItOnlySaysSo) {
    engine::ScopedLogCapture log;
    // With both services null, the position falls back to a default GeoData. The last two calls
    // have no result to check; the test passes by getting through them.
    LocationServiceManager bare(settings, nullptr, nullptr);
    bare.Initialize();
    runtime.RunFrames(2);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "no location service"));
    EXPECT_EQ(bare.CurrentLocation(), GeoData{});
    bare.RequestLocationPermission();
    bare.Dispose();
}

}  // namespace
}  // namespace trelk
