#pragma once
// The content system as an AR scene runs it, on a fixed-step runtime: a real asset catalogue
// over a small folder written per test (two sticker sheets, two fonts, the pack's four content
// templates, a template object and a template without one), the app-wide services the objects
// take (signal bus, app settings, app controller, the catalogue) and a scene context with the
// camera service, the generator, the serializer and a picture downloader over a loopback server.

#include "engine/assets/AssetCatalog.h"
#include "engine/base/log.h"
#include "engine/di/DiContext.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/Runtime.h"
#include "engine/storage/Preferences.h"
#include "module/content/IPictureDownloader.h"
#include "module/content/TrelkContentSystem.h"
#include "module/content/TrelkContentSystemGenerator.h"
#include "module/content/TrelkContentSystemSerializer.h"
#include "module/core/ActiveTrelkIdHolder.h"
#include "module/core/AppController.h"
#include "module/core/CameraManager.h"
#include "module/core/NativeAPIManagerEditor.h"
#include "module/core/SceneLoader.h"
#include "module/core/Settings.h"
#include "platform/http/HttpClient.h"
#include "tests/platform/http/LoopbackServer.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace trelk::testing {

using engine::Quaternion;
using engine::Vector3;

// Photos over HTTP from the test's loopback server.
class LoopbackPictureDownloader final : public IPictureDownloader {
public:
    explicit LoopbackPictureDownloader(engine::MainThreadQueue& queue) : _client(queue) {}
    engine::Task<std::shared_ptr<engine::Texture2D>> DownloadImage(std::string url) override;

private:
    platform::HttpClient _client;
};

class ContentTest : public ::testing::Test {
protected:
    ContentTest();
    ~ContentTest() override;

    // Builds the contexts; a camera at `cameraPosition` looking along +Z is the main camera. The
    // generator's settings are the repository's settings asset unless `generatorSettings` is set.
    void Build(AppMode mode = AppMode::Creation, Vector3 cameraPosition = {0, 0, -10});
    std::optional<TrelkContentSystemGeneratorSettings> generatorSettings;

    // Steps frames until `done` (loads run on workers, so real time must pass).
    bool RunUntil(const std::function<bool()>& done);
    void Frames(int count) { runtime.RunFrames(count); }

    template <typename T>
    T Await(engine::Task<T> task) {
        EXPECT_TRUE(RunUntil([&] { return task.IsCompleted(); }));
        return std::move(task).Result();
    }
    void Await(engine::Task<void> task) {
        EXPECT_TRUE(RunUntil([&] { return task.IsCompleted(); }));
        std::move(task).Result();
    }

    engine::Handle<TrelkContentSystem> NewSystem() { return Await(generator->GenerateNewSystem()); }

    // A PNG of `width` x `height` served at /photos/<name>; returns its URL.
    std::string ServePhoto(const std::string& name, int width, int height);
    [[nodiscard]] static std::shared_ptr<engine::Texture2D> Picture(int width, int height);

    engine::testing::ScratchFolder scratch;
    std::filesystem::path folder = scratch.Path();
    engine::testing::Runtime runtime;
    engine::ScopedLogCapture log;
    platform::testing::LoopbackServer server;
    std::unique_ptr<engine::AssetCatalog> catalog;
    engine::SignalBus bus;
    ActiveTrelkIdHolder ids;
    NativeAPIManagerEditor host;
    std::unique_ptr<engine::Preferences> preferences;
    std::unique_ptr<SceneLoader> sceneLoader;
    AppSettings appSettings;
    std::unique_ptr<engine::DiContext> app;
    std::unique_ptr<engine::DiContext> scene;
    engine::Handle<engine::GameObject> camera;
    LoopbackPictureDownloader* downloader = nullptr;
    TrelkContentSystemGenerator* generator = nullptr;
    TrelkContentSystemSerializer* serializer = nullptr;
    AppController* appController = nullptr;
    std::map<std::string, std::string> photos;
};

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-4f);

}  // namespace trelk::testing
