// The content system at trelk scale: rebuilding a record of 500 objects of mixed kinds (200
// sprite stickers, 150 texts, 50 photos, 100 template objects) until every object exists (assets
// still loading), and serializing 500 such objects (photos written as PNG files). Real catalogue
// over a small pack with the content templates of assets/sources/templates.

#include "engine/assets/AssetCatalog.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/di/DiContext.h"
#include "engine/di/SignalBus.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Camera.h"
#include "engine/scene/Runtime.h"
#include "engine/storage/Preferences.h"
#include "module/content/ContentComponents.h"
#include "module/content/TrelkContentSystem.h"
#include "module/content/TrelkContentSystemGenerator.h"
#include "module/content/TrelkContentSystemGeneratorInstaller.h"
#include "module/content/TrelkContentSystemSerializer.h"
#include "module/core/ActiveTrelkIdHolder.h"
#include "module/core/AppController.h"
#include "module/core/CameraManager.h"
#include "module/core/NativeAPIManagerEditor.h"
#include "module/core/SceneLoader.h"
#include "module/core/SettingsLoader.h"
#include "module/core/SignalsInstaller.h"
#include "module/core/TrelkUtils.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace trelk;

// Binary mode keeps PNG bytes unchanged. The stream is a temporary, so the file is flushed and
// closed by the time the function returns and can be read straight away.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Fixture for both benchmarks. It writes a small asset pack to disk, opens the catalogue on it,
// then builds an app context and a scene context from which the generator and serializer are
// resolved. Await lets plain benchmark code wait for their tasks.
class Bench {
public:
    Bench() {
        folder = fs::temp_directory_path() / "trelk-content-bench";
        // Cleared at the start, so files from an earlier run cannot affect this one. The path is
        // fixed, so only one fixture may exist at a time.
        fs::remove_all(folder);
        const fs::path pack = folder / "pack";
        // Wide enough for the two 64 x 64 frames declared below, one starting at x = 0 and the
        // other at x = 64.
        engine::Image sheet(128, 64, engine::PixelFormat::RGBA8);
        sheet.Fill({200, 100, 50, 255});
        const auto png = engine::EncodePng(sheet);
        Write(pack / "sheets/beach.png", std::string(png.begin(), png.end()));
        // copy_file does not create directories; it relies on the write above having made
        // pack/sheets, and pack with it. It throws if the font is not installed at this path.
        fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", pack / "Sans.ttf");
        nlohmann::json entries = nlohmann::json::array();
        // The names in these entries have to agree with Record: theme Summer, category Beach,
        // textures Ball and Shell, font Sans and template key TestBox.
        entries.push_back({{"key", "Atlas_Summer_Beach_Stickers"},
                           {"type", "spritesheet"},
                           {"file", "sheets/beach.png"},
                           {"frames",
                            {{{"name", "Ball"}, {"rect", {0, 0, 64, 64}}},
                             {{"name", "Shell"}, {"rect", {64, 0, 64, 64}}}}}});
        entries.push_back(
            {{"key", "Font_Sans"}, {"type", "font"}, {"name", "Sans"}, {"file", "Sans.ttf"}});
        for (const char* key : {"TrelkContentSystem", "TrelkSpriteSticker", "TrelkTextSticker",
                                "TrelkImportedImageSticker"}) {
            fs::copy_file(fs::path(TRELK_SOURCE_DIR) / "assets/sources/templates" /
                              (std::string(key) + ".json"),
                          pack / (std::string(key) + ".json"));
            entries.push_back(
                {{"key", key}, {"type", "template"}, {"file", std::string(key) + ".json"}});
        }
        Write(pack / "TestBox.json", R"({"name": "TestBox", "components": [
              {"type": "TrelkTemplateStickerObject"}, {"type": "BoxCollider"}]})");
        entries.push_back({{"key", "TestBox"}, {"type", "template"}, {"file", "TestBox.json"}});
        // Written after the last entry is added and before the catalogue is constructed on this
        // folder.
        Write(pack / "catalog.json", nlohmann::json{{"format", 1}, {"entries", entries}}.dump());
        // Placed under the benchmark's own folder, so cached files are removed with it when the
        // next fixture starts.
        TrelkUtils::SetTemporaryCachePath(folder / "cache");

        catalog =
            std::make_unique<engine::AssetCatalog>(engine::AssetCatalogSettings{pack, {}, {}});
        // Templates name their components by type string, as TestBox does with BoxCollider, so the
        // types are registered before anything is generated from a template.
        engine::RegisterEngineComponents(catalog->Components());
        RegisterContentComponents(catalog->Components());
        SignalsInstaller::Install(bus);
        preferences = engine::Preferences::Open(folder / "prefs.sqlite");
        loader = std::make_unique<SceneLoader>(runtime.Scenes());
        auto camera = engine::GameObject::Create("Camera");
        camera->SetTag("MainCamera");
        (void)camera->AddComponent<engine::Camera>();

        app = std::make_unique<engine::DiContext>("App", nullptr, &runtime.Loop());
        app->BindInstance<engine::SignalBus>(bus);
        app->BindInstance(std::make_unique<AppSettings>());
        // The factory captures this and reads members through it, so the fixture must stay at the
        // same address while the context lives.
        app->BindSingle<AppController>([this](engine::Resolver&) {
            return std::make_unique<AppController>(bus, ids, host, *preferences, *loader);
        });
        app->BindInstance<engine::AssetCatalog>(*catalog);
        app->Build();
        // Set on the app's controller before the scene context is built, so the scene's services
        // start with the mode already chosen.
        app->Resolve<AppController>().SetCurrentMode(AppMode::Discovery);
        scene = std::make_unique<engine::DiContext>("Discovery", app.get(), &runtime.Loop());
        scene->BindSingle<CameraManager>();
        scene->AddInstaller<TrelkContentSystemGeneratorInstaller>(
            LoadContentSystemGeneratorSettings(DefaultSettingsFolder() /
                                               "TrelkContentSystemGeneratorSettings.json"));
        scene->AddInstaller<TrelkContentSerializerInstaller>();
        scene->Build();
        // Plain pointers to services resolved from the scene context; they must not be used once
        // the destructor has reset it.
        generator = &scene->Resolve<TrelkContentSystemGenerator>();
        serializer = &scene->Resolve<TrelkContentSystemSerializer>();
    }
    // The scene context goes before the app context it was built on, and both go while the
    // runtime, catalogue and preferences they refer to are still alive.
    ~Bench() {
        scene.reset();
        app.reset();
    }

    // Nothing else drives frames here, so waiting means running the runtime until the task
    // completes. Frames that pass meanwhile are part of the caller's measured time unless it has
    // paused the timer.
    template <typename T>
    T Await(engine::Task<T> task) {
        runtime.RunUntil([&] { return task.IsCompleted(); }, 50'000'000);
        return std::move(task).Result();
    }
    void Await(engine::Task<void> task) {
        runtime.RunUntil([&] { return task.IsCompleted(); }, 50'000'000);
        std::move(task).Result();
    }

    // Makes 200 + 150 + 50 + 100 = 500 entries, the number both benchmarks use for their item rate
    // and the first one checks. Change a count here and those numbers must change too.
    static TrelkData Record() {
        TrelkData data;
        const StickerTransform pose{
            {0.1f, 0, 0.2f}, engine::Quaternion::Euler(90, 20, 0), {1, 1, 1}};
        // The lists are optional, so each one has to be created before entries can be added to it.
        data.StickersInformation.emplace();
        for (int i = 0; i < 200; ++i) {
            SpriteSticker s;
            s.StickerTheme = "Summer";
            s.StickerCategory = "Beach";
            // Even indices take Ball and odd ones Shell, so each frame of the sheet is used by 100
            // stickers.
            s.StickerTextureName = i % 2 == 0 ? "Ball" : "Shell";
            s.OrderInLayer = i;
            s.StickerTransform = pose;
            data.StickersInformation->push_back(s);
        }
        data.StickersTextInformation.emplace();
        for (int i = 0; i < 150; ++i) {
            TextSticker t;
            t.Text = "text " + std::to_string(i);
            t.TextFontName = "Sans";
            t.StickerTransform = pose;
            data.StickersTextInformation->push_back(t);
        }
        data.ImportedImages.emplace();
        engine::Image pixels(16, 16, engine::PixelFormat::RGBA8);
        pixels.Fill({10, 20, 30, 255});
        for (int i = 0; i < 50; ++i) {
            ImportedImageSticker p;
            // Held in memory, as for a photo the user just imported, so no download runs.
            p.ImportedTexture = engine::Texture2D::FromImage(pixels);
            p.StickerTransform = pose;
            data.ImportedImages->push_back(p);
        }
        data.CustomContent.TemplateStickers.emplace();
        for (int i = 0; i < 100; ++i) {
            TemplateSticker t;
            // Must equal the key of the TestBox entry written to the catalogue in the constructor.
            t.RuntimeKey = JsonValue::FromString("TestBox");
            t.StickerTransform = pose;
            data.CustomContent.TemplateStickers->push_back(t);
        }
        return data;
    }

    fs::path folder;
    // Declared ahead of the catalogue, scene loader and contexts. Members are destroyed in reverse
    // order, so the runtime outlives them.
    engine::testing::Runtime runtime;
    engine::ScopedLogCapture quiet;
    std::unique_ptr<engine::AssetCatalog> catalog;
    engine::SignalBus bus;
    ActiveTrelkIdHolder ids;
    NativeAPIManagerEditor host;
    std::unique_ptr<engine::Preferences> preferences;
    std::unique_ptr<SceneLoader> loader;
    std::unique_ptr<engine::DiContext> app;
    std::unique_ptr<engine::DiContext> scene;
    TrelkContentSystemGenerator* generator = nullptr;
    TrelkContentSystemSerializer* serializer = nullptr;
};

// Times only Recreate. Making the empty system, copying the record, checking the result and
// destroying the objects all happen with the timer paused.
void BM_Recreate500(benchmark::State& state) {
    Bench bench;
    const TrelkData record = Bench::Record();
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto system = bench.Await(bench.generator->GenerateNewSystem());
        // A new TrelkData for each iteration, so changes a rebuild makes to its entries are not
        // carried into the next one.
        auto data = std::make_shared<TrelkData>(record);
        // Taken after the empty system is ready, so the frames spent generating it are not
        // counted.
        const int64_t firstFrame = engine::Time::FrameCount();
        state.ResumeTiming();
        auto rebuilt = bench.Await(bench.generator->Recreate(system, data));
        benchmark::DoNotOptimize(rebuilt);
        state.PauseTiming();
        frames += engine::Time::FrameCount() - firstFrame;
        // Keeps a rebuild that finished with objects missing from passing as a fast one.
        // SkipWithError does not leave the function, so the clean-up below still runs.
        if (rebuilt->AllObjectsCount() != 500) {
            state.SkipWithError("not every object was made");
        }
        // Without this the objects of earlier iterations would stay alive and be updated in each
        // later frame, making every rebuild slower than the one before.
        engine::Object::DestroyImmediate(&system->GetGameObject());
        bench.runtime.RunFrames(2);  // loads that arrive for destroyed objects
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 500);
    // Frames the rebuild ran through (each frame also updates every live object).
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Recreate500)->Unit(benchmark::kMillisecond);

// The system is built once, outside the loop, and the same 500 objects are serialized in each
// iteration into a new, empty TrelkData.
void BM_Serialize500(benchmark::State& state) {
    Bench bench;
    auto system = bench.Await(bench.generator->GenerateNewSystem());
    (void)bench.Await(
        bench.generator->Recreate(system, std::make_shared<TrelkData>(Bench::Record())));
    // Recreate completes while assets may still be loading, so some frames are run to let loads
    // arrive before timing starts.
    bench.runtime.RunFrames(10);
    for (auto _ : state) {
        TrelkData out;
        bench.Await(bench.serializer->SerializeTrelkData(*system, out));
        benchmark::DoNotOptimize(out);
        // Spot-checks two of the four lists against the counts in Record, so an incomplete result
        // is reported as an error and not as a time.
        if (out.ImportedImages->size() != 50 || out.StickersInformation->size() != 200) {
            state.SkipWithError("lists incomplete");
        }
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_Serialize500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
