// The asset catalogue service of the app-wide context: the catalogue over the generated pack, its
// caching layer, remote content when a content server is given, and the release pass it installs.

#include "engine/assets/AssetCache.h"
#include "engine/assets/AssetCatalog.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/IAssetDownloader.h"
#include "engine/async/Awaitables.h"
#include "module/core/AssetCatalogInstaller.h"
#include "module/core/TrelkSignals.h"
#include "module/core/UnusedAssetsRelease.h"
#include "tests/module/core/CoreRuntime.h"
#include "tests/platform/http/LoopbackServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace trelk {
namespace {

using ::testing::HasSubstr;

class AssetCatalogWiringTest : public testing::CoreRuntimeTest {
protected:
    // Loads decode on workers and come back through the main-thread queue, so frames are stepped
    // until they are done rather than for a fixed count; the limit only stops a broken test.
    bool StepUntilWorkersDone(const std::function<bool()>& done) {
        for (int i = 0; i < 2'000'000 && !done(); ++i) {
            Step();
            std::this_thread::yield();
        }
        return done();
    }

    template <typename T>
    bool Await(const engine::AssetOperation<T>& operation) {
        return StepUntilWorkersDone([&] { return operation.IsDone(); });
    }

    [[nodiscard]] engine::AssetCatalog& Catalog() {
        return module->AppContext().Resolve<engine::AssetCatalog>();
    }
    [[nodiscard]] engine::AssetCache& Cache() {
        return module->AppContext().Resolve<engine::AssetCache>();
    }
    [[nodiscard]] UnusedAssetsRelease& Release() {
        return module->AppContext().Resolve<UnusedAssetsRelease>();
    }
};

TEST_F(AssetCatalogWiringTest, TheAppWideContextHoldsTheCatalogueOfThePackAndItsCache) {
    StartModule();
    engine::AssetCatalog& catalog = Catalog();
    engine::AssetCache& cache = Cache();

    EXPECT_EQ(&cache.Catalog(), &catalog);
    EXPECT_EQ(catalog.Settings().CatalogFolder, DefaultAssetCatalogFolder());
    EXPECT_EQ(catalog.Settings().CatalogFolder.filename(), "pack");
    EXPECT_EQ(catalog.Settings().CacheFolder, folder / "cache" / "AssetCache");
    EXPECT_EQ(catalog.Settings().RemoteBaseUrl, "");
    // No content server: remote content is off, so no HTTP client runs for it.
    EXPECT_EQ(module->AppContext().TryResolve<engine::IAssetDownloader>(), nullptr);
    EXPECT_NE(catalog.Data().Find("Localization"), nullptr);

    // AR scenes resolve the same app-wide instances.
    Send("CreateSpray");
    ASSERT_NE(module->SceneContext(), nullptr);
    EXPECT_EQ(&module->Resolve<engine::AssetCatalog>(), &catalog);
    EXPECT_EQ(&module->Resolve<engine::AssetCache>(), &cache);
}

TEST_F(AssetCatalogWiringTest, PackEntriesLoadByKeyThroughTheModulesCache) {
    StartModule();
    auto localization = Cache().GetOrLoad<engine::JsonAsset>("Localization");
    auto font = Cache().GetOrLoad<engine::FontAsset>("Font_Sans");
    auto icon = Cache().GetOrLoad<engine::Sprite>("Atlas_Fun_Animals_Stickers[cat_sticker]");
    ASSERT_TRUE(Await(localization));
    ASSERT_TRUE(Await(font));
    ASSERT_TRUE(Await(icon));

    ASSERT_TRUE(localization.Succeeded()) << localization.Error();
    EXPECT_EQ(localization.Result()->Json().at("default"), "English");
    EXPECT_TRUE(localization.Result()->Json().at("languages").contains("English"));
    ASSERT_TRUE(font.Succeeded()) << font.Error();
    EXPECT_EQ(font.Result()->FamilyName(), "DejaVu Sans");
    EXPECT_GT(font.Result()->GlyphCount(), 0);
    ASSERT_TRUE(icon.Succeeded()) << icon.Error();
    EXPECT_NE(icon.Result(), nullptr);
    // Held once per key: asking again hands out the same load.
    EXPECT_EQ(Cache().GetOrLoad<engine::JsonAsset>("Localization").Result(), localization.Result());
    EXPECT_EQ(Catalog().ReferenceCount("Localization"), 1);
}

TEST_F(AssetCatalogWiringTest, WithoutAContentServerBundledEntriesFailAsNotCached) {
    StartModule();
    auto box = Catalog().LoadAsset<engine::ObjectTemplate>("TemplateBox");
    ASSERT_TRUE(Await(box));

    EXPECT_FALSE(box.Succeeded());
    EXPECT_EQ(box.ErrorKind(), engine::AssetErrorKind::NotCached);
    EXPECT_THAT(box.Error(), HasSubstr("templates"));
}

TEST_F(AssetCatalogWiringTest, AContentServerInTheOptionsServesTheBundles) {
    platform::testing::LoopbackServer server;
    ASSERT_TRUE(server.Server().set_mount_point(
        "/bundles", (std::filesystem::path(TRELK_BINARY_DIR) / "assets" / "bundles").string()));
    server.Start();
    options.AssetRemoteBaseUrl = server.BaseUrl() + "/bundles/";
    options.AssetCacheFolder = folder / "bundle-cache";
    StartModule();
    ASSERT_NE(module->AppContext().TryResolve<engine::IAssetDownloader>(), nullptr);

    auto box = Catalog().LoadAsset<engine::ObjectTemplate>("TemplateBox");
    ASSERT_TRUE(Await(box));

    ASSERT_TRUE(box.Succeeded()) << box.Error();
    EXPECT_GT(box.Result()->NodeCount(), 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "bundle-cache" / "bundles" / "templates.bundle"));
    Catalog().Release(box);
    // Its HTTP client closes its connection, so the server need not wait for it to time out.
    EndModule();
}

TEST_F(AssetCatalogWiringTest, TheReleasePassRunsAtStartUpAndOnExitAndKeepsWhatIsHeld) {
    StartModule();
    ASSERT_TRUE(StepUntil([&] { return Host().CountOf("onUnityReady") == 1; }));
    EXPECT_EQ(Release().PassesRun(), 1);
    auto localization = Cache().GetOrLoad<engine::JsonAsset>("Localization");
    ASSERT_TRUE(Await(localization));
    ASSERT_TRUE(localization.Succeeded()) << localization.Error();

    Send("CreateSpray");
    Bus().Fire(TrelkSignals::Core::ExitArModuleSignal{});
    ASSERT_TRUE(StepUntil([&] { return Host().CountOf("exitArScene") == 1; }));

    EXPECT_EQ(Release().PassesRun(), 2);
    // A load the cache holds for its owner is not the pass's to give back.
    EXPECT_TRUE(Cache().IsLoaded("Localization"));
    EXPECT_EQ(Catalog().ReferenceCount("Localization"), 1);
    EXPECT_EQ(Cache().GetOrLoad<engine::JsonAsset>("Localization").Result(), localization.Result());
}

TEST_F(AssetCatalogWiringTest, APassInstalledBeforeTheModuleRunsAfterItsOwnAndIsPutBack) {
    // What the module's pass had counted when the earlier pass ran; -1: no module pass known.
    std::vector<int64_t> seen;
    UnusedAssetsRelease* release = nullptr;
    TrelkUtils::SetUnloadUnusedAssetsHook([&]() -> engine::Task<void> {
        seen.push_back(release != nullptr ? release->PassesRun() : -1);
        co_await engine::NextFrame();
    });
    StartModule();
    release = &Release();
    ASSERT_TRUE(StepUntil([&] { return Host().CountOf("onUnityReady") == 1; }));
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(release->PassesRun(), 1);

    seen.clear();
    engine::Task<void> pass = TrelkUtils::UnloadAssetsAndCollectGCAsync();
    ASSERT_TRUE(StepUntil([&] { return pass.IsCompleted(); }));
    EXPECT_EQ(seen, std::vector<int64_t>{2});

    EndModule();
    (void)Runtime();  // an engine whose module has not started
    release = nullptr;
    seen.clear();
    engine::Task<void> alone = TrelkUtils::UnloadAssetsAndCollectGCAsync();
    ASSERT_TRUE(StepUntil([&] { return alone.IsCompleted(); }));
    EXPECT_EQ(seen, std::vector<int64_t>{-1});
}

TEST_F(AssetCatalogWiringTest, TheReleasePassGivesBackCachedLoadsNobodyHolds) {
    (void)Runtime();  // the engine the loads run on; the module does not start
    engine::AssetCatalog catalog({DefaultAssetCatalogFolder(), {}, {}});
    engine::AssetCache cache(catalog);
    UnusedAssetsRelease release(cache);
    release.Initialize();
    const auto localization = cache.GetOrLoad<engine::JsonAsset>("Localization");
    auto fontLoad = cache.GetOrLoad<engine::FontAsset>("Font_Sans");
    ASSERT_TRUE(Await(localization));
    ASSERT_TRUE(Await(fontLoad));
    ASSERT_TRUE(fontLoad.Succeeded()) << fontLoad.Error();
    const std::weak_ptr<engine::FontAsset> font = fontLoad.Result();
    fontLoad = {};  // its user is done with it

    engine::Task<void> pass = TrelkUtils::UnloadAssetsAndCollectGCAsync();
    ASSERT_TRUE(StepUntil([&] { return pass.IsCompleted(); }));
    release.Dispose();

    EXPECT_EQ(release.PassesRun(), 1);
    EXPECT_EQ(release.LoadsReleased(), 1);
    EXPECT_FALSE(cache.IsLoaded("Font_Sans"));
    EXPECT_EQ(catalog.ReferenceCount("Font_Sans"), 0);
    EXPECT_TRUE(font.expired());
    EXPECT_TRUE(cache.IsLoaded("Localization")) << "its user still holds the operation";
    EXPECT_EQ(catalog.ReferenceCount("Localization"), 1);
}

TEST_F(AssetCatalogWiringTest, AFolderWithoutACatalogueFailsTheStartNamingIt) {
    options.AssetCatalogFolder = folder / "no-pack";
    std::filesystem::create_directories(options.AssetCatalogFolder);
    (void)Runtime();
    try {
        module->Start();
        FAIL() << "the module started without a catalogue";
    } catch (const engine::AssetError& error) {
        EXPECT_EQ(error.Kind(), engine::AssetErrorKind::InvalidCatalog);
        EXPECT_THAT(error.what(), HasSubstr("no-pack"));
    }
}

TEST(AssetPackOfSettings, OnlyASettingsFolderBesideACatalogueNamesItsPack) {
    const std::filesystem::path pack = DefaultAssetCatalogFolder();
    struct Case {
        std::filesystem::path settings;
        std::optional<std::filesystem::path> pack;
    };
    const Case cases[] = {
        {pack / "settings", pack},
        {pack / "settings" / "", pack},
        {pack / "fonts" / ".." / "settings", pack},
        // The repository's sources: no catalogue beside them.
        {DefaultSettingsFolder(), std::nullopt},
        // Beside a catalogue, but not the pack's settings folder.
        {pack / "fonts", std::nullopt},
        {"settings", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AssetPackOfSettings(c.settings), c.pack) << c.settings;
    }
}

}  // namespace
}  // namespace trelk
