// The running module as its entry points assemble it: the engine services it hands the module,
// and where in a frame the drawing happens.

#include "engine/animation/AnimatorManager.h"
#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/Screen.h"
#include "engine/di/DiContext.h"
#include "engine/render/Camera.h"
#include "engine/render/EglPlatform.h"
#include "engine/render/Font.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Readback.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/UiFonts.h"
#include "engine/scene/GameObject.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiObjects.h"
#include "module/scenes/TrelkRuntime.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

namespace trelk {
namespace {

// Each test builds and starts its own runtime from the options prepared here. The graphics device,
// in contrast, is shared by the tests of one process.
class TrelkRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The small resolution comes before the runtime is built, and the headless surface is
        // created with the same 64 by 128 size.
        engine::Screen::SetResolution(64, 128);
        // Only the first test to get here installs a device; later ones find it in place and keep
        // it.
        if (!engine::GraphicsDevice::Exists()) {
            engine::GraphicsDevice::Install(engine::EglPlatform::CreateHeadless(64, 128));
        }
        // Preferences and cache go into the scratch folder, so one test's saved state does not
        // reach the next.
        options.Module.PreferencesFile = folder / "preferences.sqlite";
        options.Module.TemporaryCacheFolder = folder / "cache";
    }
    void TearDown() override {
        // The runtime ends while the small screen and the scratch folder still exist; only then is
        // the resolution put back.
        runtime.reset();
        engine::Screen::SetResolution(1080, 2340);
    }

    engine::testing::ScratchFolder scratch;
    // Initialised from scratch, so it has to stay declared after it.
    std::filesystem::path folder = scratch.Path();
    TrelkRuntimeOptions options;
    std::unique_ptr<TrelkRuntime> runtime;
};

// Compares addresses, not values: a second instance of a service in the context would fail here
// even if it behaved the same.
TEST_F(TrelkRuntimeTest, TheAppContextHandsOutTheRuntimesOwnEngineServices) {
    runtime = std::make_unique<TrelkRuntime>(options);
    runtime->Start();
    engine::DiContext& app = runtime->Module().AppContext();
    EXPECT_EQ(&app.Resolve<engine::InputHub>(), &runtime->Input());
    EXPECT_EQ(&app.Resolve<engine::EventSystem>(), &runtime->Events());
    EXPECT_EQ(&app.Resolve<engine::TweenManager>(), &runtime->Tweens());
    EXPECT_EQ(&app.Resolve<engine::AnimatorManager>(), &runtime->Animators());
    // Pipeline() returns a pointer, so null is ruled out before it is compared with the resolved
    // service.
    ASSERT_NE(runtime->Pipeline(), nullptr);
    EXPECT_EQ(&app.Resolve<engine::RenderPipeline>(), runtime->Pipeline());
    EXPECT_EQ(engine::InputHub::Current(), &runtime->Input());
    EXPECT_EQ(engine::EventSystem::Current(), &runtime->Events());
}

// The result is written through a reference after the suspension, so the caller's optional has to
// outlive the coroutine.
engine::Task<void> CaptureAtEndOfFrame(std::optional<engine::Rgba8>& pixel) {
    co_await engine::EndOfFrame();
    // A one-pixel read at (32, 64), the middle of the 64 by 128 screen.
    pixel = engine::ReadPixels(nullptr, {32, 64, 1, 1}).GetPixel(0, 0);
}

TEST_F(TrelkRuntimeTest, AnEndOfFrameCaptureSeesTheFrameTheCamerasDrew) {
    runtime = std::make_unique<TrelkRuntime>(options);
    runtime->Start();
    runtime->Step();
    auto camera = engine::GameObject::Create("Camera")->AddComponent<engine::Camera>();
    // Pure red makes the expected pixel 255, 0, 0 with no rounding.
    camera->SetBackgroundColor(engine::Color(1, 0, 0, 1));
    std::optional<engine::Rgba8> pixel;
    engine::Forget(CaptureAtEndOfFrame(pixel), "TrelkRuntimeTest");
    // The captured pixel ends the wait, and the small bound of 2 makes a capture that never
    // resumes fail quickly. The assertion also guards the dereferences below.
    ASSERT_TRUE(runtime->RunUntil([&] { return pixel.has_value(); }, 2));
    EXPECT_EQ(pixel->r, 255);
    EXPECT_EQ(pixel->g, 0);
    EXPECT_EQ(pixel->b, 0);
}

TEST_F(TrelkRuntimeTest, UiTextsGetThePacksFontsAndTheEmojiFallback) {
    runtime = std::make_unique<TrelkRuntime>(options);
    runtime->Start();
    // The catalogue decodes on workers, in real time: frames are stepped until it is done.
    ASSERT_TRUE(runtime->RunUntil(
        [] {
            // Stepping frames takes little real time, so the thread gives way to let the decoding
            // workers run.
            std::this_thread::yield();
            return engine::UiFonts::Default() != nullptr;
        },
        50'000'000));
    EXPECT_EQ(engine::UiFonts::Default()->Name(), "Sans");
    EXPECT_NE(engine::UiFonts::Find("Serif"), nullptr);
    // Stops the test here if the list is empty, since the next line reads its first element.
    ASSERT_EQ(engine::Font::DefaultFallbackFonts().size(), 1u);
    EXPECT_TRUE(engine::Font::DefaultFallbackFonts()[0]->HasCharacter(U'\U0001F600'));

    // A text with an emoji measures it with the fallback's glyph.
    auto canvas = engine::CreateCanvas("Canvas");
    auto object = engine::CreateUiObject("Label", canvas->GetGameObject());
    auto text = object->AddComponent<engine::Text>();
    text->SetText("\xF0\x9F\x98\x80");  // U+1F600
    EXPECT_GT(text->PreferredWidth(), 0.0f);

    // Destroying the runtime has to unregister the fonts it supplied, which the null default font
    // shows.
    runtime.reset();
    EXPECT_EQ(engine::UiFonts::Default(), nullptr) << "a later run registers its own";
}

}  // namespace
}  // namespace trelk
