#pragma once
// A frame loop, main-thread queue, scheduler and world stepped with a fixed delta, with the
// module built on top of them against a per-test folder (settings from the repository, a fresh
// preferences file, a private temporary cache).

#include "engine/async/MainThreadQueue.h"
#include "engine/async/Scheduler.h"
#include "engine/base/FrameLoop.h"
#include "engine/scene/Scene.h"
#include "engine/scene/World.h"
#include "module/core/AppController.h"
#include "module/core/NativeAPIManagerEditor.h"
#include "module/core/NativeController.h"
#include "module/core/TrelkModule.h"
#include "module/core/TrelkUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trelk::testing {

class CoreRuntimeTest : public ::testing::Test {
protected:
    static constexpr double Delta = 1.0 / 60.0;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::current_path() / "runtime" /
                 (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        options.preferencesFile = folder / "prefs" / "preferences.sqlite";
        options.temporaryCacheFolder = folder / "cache";
        loadedListener = world.sceneManager().sceneLoaded.Subscribe(
            [this](engine::Scene& scene) { loadedScenes.push_back(scene.name()); });
    }

    void TearDown() override {
        module.reset();
        TrelkUtils::SetUnloadUnusedAssetsHook({});
        world.sceneManager().sceneLoaded.Unsubscribe(loadedListener);
    }

    void StartModule() {
        module = std::make_unique<TrelkModule>(world, options);
        module->Start();
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            realSeconds += Delta;
            loop.RunFrame(Delta);
        }
    }

    bool StepUntil(const std::function<bool()>& done, int frameLimit = 120) {
        for (int i = 0; i < frameLimit && !done(); ++i) {
            Step();
        }
        return done();
    }

    // A host message, handled in the next frame like one from the host.
    void Send(const std::string& method, const std::string& argument = "") {
        ASSERT_TRUE(NativeController::ReceiveMessage(method, argument));
        Step();
    }

    [[nodiscard]] NativeAPIManagerEditor& Host() {
        return module->AppContext().Resolve<NativeAPIManagerEditor>();
    }
    [[nodiscard]] AppController& App() { return module->AppContext().Resolve<AppController>(); }
    [[nodiscard]] engine::SignalBus& Bus() {
        return module->AppContext().Resolve<engine::SignalBus>();
    }
    [[nodiscard]] std::string ActiveScene() { return world.sceneManager().GetActiveScene().name(); }

    std::filesystem::path folder;
    TrelkModuleOptions options;
    std::vector<std::string> loadedScenes;
    double realSeconds = 0.0;
    engine::FrameLoop loop{[this] { return realSeconds; }};
    engine::MainThreadQueue queue;
    engine::Scheduler scheduler{loop, queue};
    engine::World world{loop};
    engine::SceneEvent::Id loadedListener = 0;
    std::unique_ptr<TrelkModule> module;
};

}  // namespace trelk::testing
