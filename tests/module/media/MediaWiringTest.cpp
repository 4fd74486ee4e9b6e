// ScreenshotManager's place in the running module: app-wide, on the phone's device services.

#include "module/core/WiringSlots.h"
#include "module/media/MediaInstaller.h"
#include "module/media/ScreenshotManager.h"
#include "platform/device/DesktopDevice.h"
#include "tests/module/core/CoreRuntime.h"

#include <gtest/gtest.h>

namespace trelk::testing {
namespace {

// Runs the module through the core fixture with just the media wiring chosen, then looks into the
// app context it built. The wiring slots outlive a single test, so they are emptied before
// UseMedia fills them and again after the base teardown. Device services are optional: a test sets
// them in the options before StartModule, or leaves them out.
class MediaWiringTest : public CoreRuntimeTest {
protected:
    void SetUp() override {
        CoreRuntimeTest::SetUp();
        ClearWiring();
        UseMedia();
    }
    void TearDown() override {
        CoreRuntimeTest::TearDown();
        ClearWiring();
    }
};

TEST_F(MediaWiringTest, TheScreenshotManagerIsAppWideOnThePhonesGalleryAndShareSheet) {
    // A local of the test body, so it is gone before TearDown runs; the module has to be ended
    // inside the test.
    platform::DesktopDevice device(folder / "phone");
    options.Device = device.Services();
    StartModule();
    ScreenshotManager& manager = module->AppContext().Resolve<ScreenshotManager>();
    EXPECT_EQ(&module->AppContext().Resolve<platform::IGalleryService>(), &device.Gallery());
    EXPECT_EQ(&module->AppContext().Resolve<platform::IShareSheet>(), &device.ShareSheet());
    EXPECT_EQ(&module->AppContext().Resolve<platform::ILocationService>(), &device.Location());
    // It answers the capture request from the start.
    EXPECT_EQ(Bus().SubscriberCount<TrelkSignals::Screenshot::RequestScreenshotCaptureSignal>(),
              1u);
    // No capture has been requested yet, so there is no photo to hand out.
    EXPECT_EQ(manager.LastCapturedScreenshot(), nullptr);
    EndModule();  // before the device it stands on
}

TEST_F(MediaWiringTest, APhoneWithoutDeviceServicesStillHasTheManagerButNoGallery) {
    StartModule();
    EXPECT_NE(module->AppContext().TryResolve<ScreenshotManager>(), nullptr);
    EXPECT_EQ(module->AppContext().TryResolve<platform::IGalleryService>(), nullptr);
    EXPECT_EQ(module->AppContext().TryResolve<platform::IPermissionService>(), nullptr);
}

}  // namespace
}  // namespace trelk::testing
