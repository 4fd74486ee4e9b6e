// The device exists only once an entry point installs it, and a host that moves the module to
// another thread hands the context over. The first test needs a process without a device, so it
// comes first in this program, and no GPU test shares it.

#include "engine/async/MainThreadQueue.h"
#include "engine/base/FrameLoop.h"
#include "engine/render/EglPlatform.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/GraphicsError.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Texture2D.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace engine {
namespace {

void ExpectNotInstalled(const std::function<void()>& use, const char* what) {
    try {
        use();
        ADD_FAILURE() << what << " worked without an installed device";
    } catch (const GraphicsError& error) {
        EXPECT_EQ(error.Kind(), GraphicsErrorKind::NotInstalled) << what;
        EXPECT_NE(std::string(error.what()).find("GraphicsDevice::Install(EglPlatform::"),
                  std::string::npos)
            << what << ": the message names the install: " << error.what();
    }
}

TEST(GraphicsDeviceInstall, WithoutAnInstallTheRendererSaysWhatToDo) {
    ASSERT_FALSE(GraphicsDevice::Exists()) << "this test runs before any install";
    ExpectNotInstalled([] { (void)GraphicsDevice::Get(); }, "GraphicsDevice::Get");
    FrameLoop loop;
    ExpectNotInstalled([&] { RenderPipeline pipeline(loop); }, "a render pipeline");
    ExpectNotInstalled(
        [] {
            Texture2D texture(2, 2);
            texture.Apply();
        },
        "a texture upload");
    EXPECT_FALSE(GraphicsDevice::Exists()) << "nothing made a device behind the caller's back";
}

TEST(GraphicsDeviceInstall, AnotherThreadAdoptsTheDeviceTheFirstReleased) {
    if (!GraphicsDevice::Exists()) {
        GraphicsDevice::Install(EglPlatform::CreateHeadless(16, 16));
    }
    GraphicsDevice& device = GraphicsDevice::Get();
    ASSERT_TRUE(device.IsMainThread());
    device.ReleaseThread();
    EXPECT_FALSE(device.IsMainThread());

    bool uploaded = false;
    std::thread host([&] {
        device.AdoptThread();
        Texture2D texture(2, 2);
        texture.Apply();
        uploaded = true;
        device.ReleaseThread();
    });
    host.join();
    EXPECT_TRUE(uploaded);

    device.AdoptThread();
    EXPECT_TRUE(device.IsMainThread());
    Texture2D texture(2, 2);
    texture.Apply();  // the context is back on this thread
}

TEST(GraphicsDeviceInstall, AThreadThatDoesNotHoldTheContextCannotUseIt) {
    if (!GraphicsDevice::Exists()) {
        GraphicsDevice::Install(EglPlatform::CreateHeadless(16, 16));
    }
    GraphicsErrorKind kind = GraphicsErrorKind::InvalidArgument;
    std::thread other([&] {
        try {
            Texture2D texture(2, 2);
            texture.Apply();
        } catch (const GraphicsError& error) {
            kind = error.Kind();
        }
    });
    other.join();
    EXPECT_EQ(kind, GraphicsErrorKind::WrongThread);
}

}  // namespace
}  // namespace engine
