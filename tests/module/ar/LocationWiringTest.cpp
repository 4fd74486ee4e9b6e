// LocationServiceManager's place in the running module: app-wide, started with the module.

#include "module/ar/LocationInstaller.h"
#include "module/ar/LocationServiceManager.h"
#include "module/core/WiringSlots.h"
#include "platform/device/DesktopDevice.h"
#include "tests/module/core/CoreRuntime.h"

#include <gtest/gtest.h>

namespace trelk::testing {
namespace {

// Starts the whole module with a simulated phone and checks that the location manager is reachable
// from the app context and has started the service once.
class LocationWiringTest : public CoreRuntimeTest {
protected:
    // The wiring is cleared before UseLocation, so nothing registered earlier is installed
    // alongside it, and again in TearDown, so this registration does not reach the next test.
    void SetUp() override {
        CoreRuntimeTest::SetUp();
        ClearWiring();
        UseLocation();
    }
    void TearDown() override {
        CoreRuntimeTest::TearDown();
        ClearWiring();
    }
};

TEST_F(LocationWiringTest, TheModulesStartStartsThePhonesLocationServiceWithTheAppSettings) {
    platform::DesktopDevice device(folder / "phone");
    // The device has to be in the options before StartModule, since the manager starts with the
    // module.
    options.Device = device.Services();
    StartModule();
    LocationServiceManager& manager = module->AppContext().Resolve<LocationServiceManager>();
    ASSERT_TRUE(StepUntil([&] { return !manager.IsStarting(); }, 600));
    const auto starts = device.Record().Find("location", "start");
    ASSERT_EQ(starts.size(), 1u);
    const AppSettings& settings = module->AppContext().Resolve<AppSettings>();
    // Compared with the settings the module itself resolves, so the check holds whatever their
    // values are.
    EXPECT_EQ(device.Location().DesiredAccuracy(), settings.DesiredAccuracy);
    EXPECT_EQ(device.Location().UpdateDistance(), settings.DesiredUpdateDistance);
    EXPECT_EQ(device.Location().Status(), platform::LocationServiceStatus::Running);
    EndModule();  // before the device it stands on
}

}  // namespace
}  // namespace trelk::testing
