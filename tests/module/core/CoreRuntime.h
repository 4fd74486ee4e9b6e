#pragma once
// The running module with the core alone (TrelkRuntime, stepped with a fixed delta, drawing on a
// small headless screen) against a per-test folder: settings from the repository, a fresh
// preferences file, a private temporary cache.

#include "engine/scene/Scene.h"
#include "module/core/AppController.h"
#include "module/core/NativeAPIManagerEditor.h"
#include "module/core/NativeController.h"
#include "module/core/TrelkModule.h"
#include "module/core/TrelkUtils.h"
#include "tests/module/support/TestRuntime.h"
#include "tests/support/ScratchFolder.h"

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
        options.PreferencesFile = folder / "prefs" / "preferences.sqlite";
        options.TemporaryCacheFolder = folder / "cache";
    }

    void TearDown() override {
        EndModule();
        TrelkUtils::SetUnloadUnusedAssetsHook({});
        RestoreScreen();
    }

    // The running module with the core alone, built with `options` on first use; not started.
    TrelkRuntime& Runtime() {
        if (!runtime) {
            runtime = MakeTestRuntime(options, {}, Delta);
            module = &runtime->Module();
            loadedListener = runtime->Scenes().SceneLoaded().Subscribe(
                [this](engine::Scene& scene) { loadedScenes.push_back(scene.Name()); });
        }
        return *runtime;
    }

    void StartModule() { Runtime().Start(); }

    // The module and its engine end (as when the host stops it); the next use builds new ones.
    void EndModule() {
        loadedListener.Release();
        module = nullptr;
        runtime.reset();
    }

    void Step(int frames = 1) { Runtime().RunFrames(frames); }

    bool StepUntil(const std::function<bool()>& done, int frameLimit = 120) {
        return Runtime().RunUntil(done, frameLimit);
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
    [[nodiscard]] std::string ActiveScene() { return Runtime().Scenes().GetActiveScene().Name(); }

    engine::testing::ScratchFolder scratch;
    std::filesystem::path folder = scratch.Path();
    TrelkModuleOptions options;
    std::vector<std::string> loadedScenes;
    std::unique_ptr<TrelkRuntime> runtime;
    // The runtime's module, while there is one.
    TrelkModule* module = nullptr;
    engine::Connection loadedListener;
};

}  // namespace trelk::testing
