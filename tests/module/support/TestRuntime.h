#pragma once
// The running module for module-level tests, built the way the entry points build it
// (TrelkRuntime), on a small headless screen so that drawing costs little.

#include "engine/base/Screen.h"
#include "engine/render/EglPlatform.h"
#include "engine/render/GraphicsDevice.h"
#include "module/scenes/TrelkRuntime.h"

#include <functional>
#include <memory>
#include <utility>

namespace trelk::testing {

inline constexpr int TestScreenWidth = 72;
inline constexpr int TestScreenHeight = 156;

// Sets the small screen and installs the headless device the first time (a test program is an
// entry point). Tests put the screen back with RestoreScreen.
inline void UseTestScreen() {
    engine::Screen::SetResolution(TestScreenWidth, TestScreenHeight);
    if (!engine::GraphicsDevice::Exists()) {
        engine::GraphicsDevice::Install(
            engine::EglPlatform::CreateHeadless(TestScreenWidth, TestScreenHeight));
    }
}

inline void RestoreScreen() {
    engine::Screen::SetResolution(1080, 2340);
}

// Not started. `wiring` empty: the core and whatever the test put into the wiring slots itself.
inline std::unique_ptr<TrelkRuntime> MakeTestRuntime(
    TrelkModuleOptions options, std::function<void(TrelkModule&)> wiring = {},
    double delta = engine::testing::Runtime::DefaultDelta) {
    UseTestScreen();
    TrelkRuntimeOptions made;
    made.Module = std::move(options);
    made.Wiring = std::move(wiring);
    made.FixedDelta = delta;
    return std::make_unique<TrelkRuntime>(std::move(made));
}

}  // namespace trelk::testing
