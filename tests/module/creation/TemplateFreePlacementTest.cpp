// The free-placement view and its button panel on the sample pack, with the template bundle and
// the catalogue served over loopback HTTP by the devserver's bundle service.

#include "module/creation/TemplateFreePlacementView.h"

#include "engine/assets/AssetCache.h"
#include "engine/assets/AssetCatalog.h"
#include "engine/assets/Checksum.h"
#include "engine/base/log.h"
#include "engine/di/DiContext.h"
#include "engine/di/InjectGameObject.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Transform.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiObjects.h"
#include "module/creation/AssetReferenceDataHolder.h"
#include "module/creation/CreationComponents.h"
#include "module/creation/DynamicTemplateButtonsLoader.h"
#include "module/creation/GenericTemplatePlacementButton.h"
#include "platform/http/HttpAssetDownloader.h"
#include "platform/http/HttpClient.h"
#include "tests/engine/assets/AssetTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace trelk::testing {
namespace {

// Runs the free-placement view against a local HTTP server and checks what is fetched, which
// buttons appear and what is given back. The fixture serves a scratch copy of the bundles; Build
// then makes the catalogue, cache and context and wires the view and its button loader by hand. A
// show starts the content check and the loading of the buttons, which advance only while a test
// steps the runtime. A test that alters the served files does so before Build. The last test
// parses the button list's JSON without the fixture. These names are the expected buttons in their
// expected order.
const std::vector<std::string> ButtonKeys = {"TemplateBoxButton", "TemplateBoxStackButton",
                                             "TemplateSignButton", "TemplateRingButton"};

class TemplateFreePlacementTest : public ::testing::Test {
protected:
    // Each test gets its own copy to serve, so one that rewrites the catalogue leaves the build
    // output as it was. The copy is complete before the server starts on it.
    TemplateFreePlacementTest() {
        // The content server's folder: the pack's bundles, catalogue and hash.
        std::filesystem::copy(std::filesystem::path(TRELK_BINARY_DIR) / "assets" / "bundles",
                              folder / "server", std::filesystem::copy_options::recursive);
        server = std::make_unique<engine::testing::BundleServer>(folder / "server");
    }
    ~TemplateFreePlacementTest() override {
        // The objects go first, while the context, cache and catalogue they were given still
        // exist. An empty view means there is no canvas to destroy: either Build never ran or the
        // test has destroyed it already.
        if (view) {
            engine::Object::DestroyImmediate(
                engine::Handle<engine::GameObject>(&canvas->GetGameObject()));
        }
        // Users go before what they use: the context is bound to the cache and catalogue, and the
        // cache is built on the catalogue.
        context.reset();
        cache.reset();
        catalog.reset();
    }

    void Build() {
        // The three places are the shipped pack, a download cache in the scratch folder, and the
        // server. Nothing has filled the cache folder yet, so the first show of a test has to
        // download. The downloader is passed by pointer and must outlive the catalogue.
        catalog = std::make_unique<engine::AssetCatalog>(
            engine::AssetCatalogSettings{
                std::filesystem::path(TRELK_BINARY_DIR) / "assets" / "pack", folder / "cache",
                server->BundlesUrl()},
            &downloader);
        // Done before anything is loaded, so that the buttons can come out of their bundle with
        // components such as GenericTemplatePlacementButton.
        RegisterCreationComponents(catalog->Components());
        cache = std::make_unique<engine::AssetCache>(*catalog);
        // The context has no parent and holds just the catalogue and the cache, so the view works
        // here without planes or a focal target.
        context = std::make_unique<engine::DiContext>("Creation", nullptr, &runtime.Loop());
        context->BindInstance<engine::AssetCatalog>(*catalog);
        context->BindInstance<engine::AssetCache>(*cache);
        context->Build();

        canvas = engine::CreateCanvas("Canvas");
        view = engine::CreateUiObject("TemplateFreePlacementView", canvas->GetGameObject())
                   ->AddComponent<TemplateFreePlacementView>();
        loader = engine::CreateUiObject("Buttons", view->GetGameObject())
                     ->AddComponent<DynamicTemplateButtonsLoader>();
        // These references are set by hand and are in place before the injection below, which
        // covers the view and the loader because both hang under the canvas.
        loader->templateButtonsDataRef.Key = "TemplateContentButtons";
        loader->contentRoot = engine::CreateUiObject("Content", loader->GetGameObject());
        loader->loadingContainer = engine::CreateUiObject("Loading", loader->GetGameObject())
                                       ->AddComponent<engine::CanvasGroup>();
        view->buttonsLoader = loader;
        view->downloadingContentPanel = engine::CreateUiObject("Downloading", view->GetGameObject())
                                            ->AddComponent<engine::CanvasGroup>();
        view->contentToDownload = {"TemplateContent", "TemplateButtons"};
        engine::InjectGameObject(*context, canvas->GetGameObject());
        // Starts every test from a hidden view, so that its first Show is a real change.
        view->View().Hide(true);
        Step();
    }

    bool StepUntil(const std::function<bool()>& done) {
        // The limit counts steps, not time, and the yield lets other threads run between them. If
        // done already holds, no step is taken. It is called once more for the result, so it must
        // bear being called again after returning true.
        for (int i = 0; i < 2'000'000 && !done(); ++i) {
            Step();
            std::this_thread::yield();
        }
        return done();
    }
    void Step() { runtime.Step(); }
    void ShowAndWaitForTheButtons() {
        view->View().Show();
        ASSERT_TRUE(StepUntil([&] { return loader->HasLoaded(); }));
    }
    // Names come in child order, so comparing them with ButtonKeys checks the order of the buttons
    // as well as the set.
    std::vector<std::string> ButtonNames() const {
        std::vector<std::string> names;
        engine::Transform& root = loader->contentRoot->GetTransform();
        for (int i = 0; i < root.ChildCount(); ++i) {
            names.push_back(root.GetChild(i)->GetGameObject().Name());
        }
        return names;
    }

    // The order of these members matters: the folder path is taken from scratch, and the tweens
    // and the downloader are built on the runtime's loop and queue. Destruction runs the other
    // way, so the runtime outlives both.
    engine::testing::ScratchFolder scratch;
    std::filesystem::path folder = scratch.Path();
    std::unique_ptr<engine::testing::BundleServer> server;
    engine::testing::Runtime runtime{0.1};
    engine::TweenManager tweens{runtime.Loop()};
    platform::HttpAssetDownloader downloader{std::make_unique<platform::HttpClient>(runtime.Queue())};
    std::unique_ptr<engine::AssetCatalog> catalog;
    std::unique_ptr<engine::AssetCache> cache;
    std::unique_ptr<engine::DiContext> context;
    engine::Handle<engine::Canvas> canvas;
    engine::Handle<TemplateFreePlacementView> view;
    engine::Handle<DynamicTemplateButtonsLoader> loader;
};

TEST_F(TemplateFreePlacementTest, EachShowLoadsTheButtonsAndEachHideLeavesTheRootEmpty) {
    Build();
    engine::ScopedLogCapture log;
    view->View().Show();
    // True before a single step has run: the check begins inside Show itself.
    EXPECT_TRUE(view->IsCheckingContent());
    bool panelShown = false;
    bool spinnerShown = false;
    // The panel and the spinner are passing states that may be gone once the buttons are there.
    // They are therefore sampled at each step and remembered, not read at the end.
    ASSERT_TRUE(StepUntil([&] {
        panelShown |= view->downloadingContentPanel->Alpha() >= 1.0f;
        spinnerShown |= loader->loadingContainer->GetGameObject().ActiveSelf();
        return loader->HasLoaded();
    }));
    EXPECT_TRUE(panelShown) << "the downloading panel showed while the content was fetched";
    EXPECT_TRUE(spinnerShown);
    EXPECT_TRUE(log.Contains("No catalog updates available"));
    EXPECT_EQ(server->Requests("/bundles/templates.bundle"), 1) << "not cached yet: downloaded";
    EXPECT_EQ(ButtonNames(), ButtonKeys);
    engine::Transform& root = loader->contentRoot->GetTransform();
    for (int i = 0; i < root.ChildCount(); ++i) {
        engine::GameObject& button = root.GetChild(i)->GetGameObject();
        SCOPED_TRACE(button.Name());
        EXPECT_EQ(button.GetComponent<engine::RectTransform>()->SizeDelta(),
                  engine::Vector2(350, 350));
        EXPECT_EQ(button.GetTransform().LocalScale(), engine::Vector3::One());
        // The button's name is its content key plus "Button": the key "TemplateBox" belongs to
        // "TemplateBoxButton".
        EXPECT_EQ(
            button.GetComponent<GenericTemplatePlacementButton>()->contentAssetRef.Key + "Button",
            button.Name());
    }
    // The buttons count as loaded before the spinner and the panel are certain to be gone, so
    // their disappearance gets a wait of its own.
    ASSERT_TRUE(StepUntil([&] {
        return !loader->loadingContainer->GetGameObject().ActiveSelf() &&
               !view->downloadingContentPanel->GetGameObject().ActiveSelf();
    }));

    view->View().Hide();
    // No step follows the hide, so the buttons must be gone by the time the call returns, not at
    // the end of the closing animation. The root itself stays, which keeps this reference valid.
    EXPECT_EQ(root.ChildCount(), 0);
    EXPECT_FALSE(loader->HasLoaded());
    EXPECT_FALSE(cache->IsLoaded("TemplateContentButtons"))
        << "the list went back to the catalogue";

    // Cached now and no update: the second show downloads nothing.
    StepUntil([&] { return !view->View().IsVisible(); });
    ShowAndWaitForTheButtons();
    EXPECT_EQ(ButtonNames(), ButtonKeys);
    // The two counts belong together: each show asks for the catalogue's hash, hence 2, while an
    // unchanged hash leaves the cached bundle in use, hence still 1.
    EXPECT_EQ(server->Requests("/bundles/templates.bundle"), 1);
    EXPECT_EQ(server->Requests("/bundles/catalog.hash"), 2);
    view->View().Hide();
    EXPECT_EQ(root.ChildCount(), 0);
}

TEST_F(TemplateFreePlacementTest, ACatalogueUpdateOnTheServerIsTakenAndItsContentDownloaded) {
    // A catalogue that differs from the shipped one (another content version), with its hash.
    std::ifstream in(folder / "server" / "catalog.json");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::string marker = "\"contentVersion\": \"";
    const auto at = text.find(marker);
    // Stops here if the marker is not found, as inserting at npos would throw.
    ASSERT_NE(at, std::string::npos);
    // Only the value changes: a version "X" becomes "updated-X", and the rest of the catalogue
    // stays as shipped.
    text.insert(at + marker.size(), "updated-");
    // The stream is a temporary, so the file is closed and written out at the end of the
    // statement.
    std::ofstream(folder / "server" / "catalog.json") << text;
    // The hash covers exactly the text written to catalog.json; the line break belongs to the hash
    // file alone.
    std::ofstream(folder / "server" / "catalog.hash") << engine::Sha256Hex(text) << "\n";

    Build();
    engine::ScopedLogCapture log;
    ShowAndWaitForTheButtons();
    EXPECT_TRUE(log.Contains("Catalog updates available: 1"));
    // The differing hash makes the view fetch the catalogue itself, once.
    EXPECT_EQ(server->Requests("/bundles/catalog.json"), 1);
    EXPECT_EQ(server->Requests("/bundles/templates.bundle"), 1);
    EXPECT_EQ(ButtonNames(), ButtonKeys);
}

TEST_F(TemplateFreePlacementTest, APanelDestroyedWhileItLoadsGivesEverythingBack) {
    Build();
    // The baseline that the count must return to; it need not be zero.
    const int loadedBefore = catalog->LoadedEntryCount();
    view->View().Show();
    // Waits for the loader to be in the middle of its work, because destroying the canvas earlier
    // would not test a load in flight.
    ASSERT_TRUE(StepUntil([&] { return loader->IsLoading(); }));
    engine::Object::DestroyImmediate(engine::Handle<engine::GameObject>(&canvas->GetGameObject()));
    // The destructor goes by this handle, so clearing it keeps the canvas from being destroyed a
    // second time.
    view = {};
    // The list still on its way arrives and goes back at once.
    ASSERT_TRUE(StepUntil([&] { return catalog->LoadedEntryCount() == loadedBefore; }));
    EXPECT_FALSE(cache->IsLoaded("TemplateContentButtons"));
    // A list that arrives after its panel has gone must not create buttons either, so each key is
    // checked for instances left behind.
    for (const std::string& key : ButtonKeys) {
        EXPECT_EQ(cache->InstanceCount(key), 0) << key;
    }
}

TEST_F(TemplateFreePlacementTest, AnUnusableButtonListLoadsNoButtonsAndSaysWhy) {
    Build();
    loader->templateButtonsDataRef.Key = "Localization";  // a JSON asset without the list
    engine::ScopedLogCapture log;
    view->View().Show();
    // Waits for both activities to stop instead of for HasLoaded, which stays false when the list
    // is refused.
    ASSERT_TRUE(StepUntil([&] { return !view->IsCheckingContent() && !loader->IsLoading(); }));
    EXPECT_FALSE(loader->HasLoaded());
    EXPECT_EQ(loader->contentRoot->GetTransform().ChildCount(), 0);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "AssetReferences: missing"));
}

}  // namespace
// The list comes from the asset pack: each refusal names the entry.
TEST(AssetReferenceDataHolderTest, ReadsTheKeysAndNamesABadEntry) {
    // A key is taken as written, whether or not it contains a slash.
    const auto holder = AssetReferenceDataHolder::FromJson(
        nlohmann::ordered_json::parse(R"({"AssetReferences": ["Templates/Box", "Ring"]})"));
    ASSERT_EQ(holder.AssetReferences.size(), 2u);
    EXPECT_EQ(holder.AssetReferences[1].Key, "Ring");
    // Each message gives the path to the bad value, counting entries from 0, so the second one is
    // AssetReferences[1]. An empty string is refused like a value of the wrong type, and one bad
    // entry refuses the whole list.
    const std::pair<const char*, const char*> bad[] = {
        {R"([])", "expected an object, got an array"},
        {R"({"AssetReferences": "Ring"})", "AssetReferences: expected an array, got a string"},
        {R"({"AssetReferences": ["Ring", 4]})",
         "AssetReferences[1]: expected an asset key, got an integer"},
        {R"({"AssetReferences": ["Ring", ""]})",
         "AssetReferences[1]: expected an asset key, got \"\""},
    };
    for (const auto& [json, message] : bad) {
        try {
            (void)AssetReferenceDataHolder::FromJson(nlohmann::ordered_json::parse(json));
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test too.
            ADD_FAILURE() << json << ": accepted";
        } catch (const AssetReferenceDataError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

}  // namespace trelk::testing
