// The GIF stickers in the running creation scene on the simulated phone: the trending panel
// against a loopback server answering as the service does (with real GIFs drawn by the sample
// encoder), placement into AR, and the packaged GIFs of the asset pack.

#include "engine/assets/AssetCatalog.h"
#include "engine/base/log.h"
#include "engine/input/ManipulationPointers.h"
#include "engine/render/Camera.h"
#include "engine/render/Readback.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/FlowGraphController.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "module/content/TrelkContentSystem.h"
#include "module/core/TrelkModule.h"
#include "module/creation/GifPlacementView.h"
#include "module/creation/GifStickersSetup.h"
#include "module/creation/LocalGifLoader.h"
#include "platform/gif/GifDecodeQueue.h"
#include "platform/gif/GifPlayer.h"
#include "platform/gif/GifSamples.h"
#include "platform/gif/IGifPlayers.h"
#include "tests/module/creation/CreationSceneTestSupport.h"
#include "tests/platform/http/LoopbackServer.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace trelk::testing {
namespace {

// The fixture runs the creation scene against its own HTTP server: the constructor registers the
// routes, starts the server and writes a settings folder that names it, all before a test body
// opens the scene. The panel tests choose an answer with SetTrending if the default does not suit,
// go through OpenGifView and OpenPanel, and wait with Run until the state they need is reached.
// The answer and the request count are shared with the server's threads, so the handler and
// SetTrending both lock the mutex.
class GifStickersTest : public CreationSceneTest {
protected:
    GifStickersTest() {
        // Status and body are read when a request arrives, so a test can change the answer between
        // two openings of the panel.
        server.Server().Get("/giphy/v1/stickers/trending",
                            [this](const httplib::Request&, httplib::Response& response) {
                                std::lock_guard lock(mutex);
                                ++trendingRequests;
                                response.status = trendingStatus;
                                response.set_content(trendingBody, "application/json");
                            });
        // The pattern takes digits alone, so std::stoi has a number to read and "broken" falls to
        // the route below; /media/3.gif draws sample 3.
        server.Server().Get(R"(/media/(\d+)\.gif)", [](const httplib::Request& request,
                                                       httplib::Response& response) {
            const auto gif = platform::SampleStickerGif(std::stoi(request.matches[1]), 32, 4, 10);
            response.set_content(std::string(gif.begin(), gif.end()), "image/gif");
        });
        // The download itself succeeds and has the right content type, so the failure comes from
        // decoding and not from the transport.
        server.Server().Get("/media/broken.gif",
                            [](const httplib::Request&, httplib::Response& response) {
                                response.set_content("GIF89a, then nothing of use", "image/gif");
                            });
        server.Start();
        // The module's settings, with the trending client pointed at the server.
        const std::filesystem::path settings = folder / "settings";
        // A recursive copy makes its target folder but not the parents of it, so the scratch
        // folder has to exist first.
        std::filesystem::create_directories(folder);
        std::filesystem::copy(std::filesystem::path(TRELK_SOURCE_DIR) / "assets" / "settings",
                              settings, std::filesystem::copy_options::recursive);
        // This replaces the copied file. The temporary stream closes at the end of the statement,
        // so the JSON is complete on disk before a scene can read it.
        std::ofstream(settings / "GiphySettings.json") << nlohmann::json{
            {"BaseAddress", server.BaseUrl() + "/giphy/v1/"},
            {"Limit", 3}}.dump();
        options.SettingsFolder = settings;
        // Two stickers that decode and one that does not, as many as the Limit written above.
        SetTrending(200, Answer({"1", "2", "broken"}));
    }

    // Both image sizes get the same URL, so the tests do not depend on which size the list asks
    // for. The name "1" gives the id "id1" and the path /media/1.gif.
    std::string Answer(const std::vector<std::string>& media) {
        nlohmann::json data = nlohmann::json::array();
        for (const std::string& name : media) {
            const std::string url = server.BaseUrl() + "/media/" + name + ".gif";
            data.push_back(
                {{"id", "id" + name},
                 {"images",
                  {{"fixed_width_small", {{"url", url}}}, {"fixed_width", {{"url", url}}}}}});
        }
        return nlohmann::json{{"data", data}}.dump();
    }
    // Both values change under one lock, so a request cannot get the status of one answer with the
    // body of another.
    void SetTrending(int status, std::string body) {
        std::lock_guard lock(mutex);
        trendingStatus = status;
        trendingBody = std::move(body);
    }

    // The creation tools, then the GIF view through the tool bar's button.
    void OpenGifView() {
        StartCreating();
        // A failed ASSERT returns from the helper it stands in and not from its caller, so the
        // failure has to be checked here, and again by the tests after OpenGifView.
        ASSERT_FALSE(HasFatalFailure());
        engine::FlowGraphController::Broadcast("ShowCreationTools");
        engine::Handle<engine::GameObject> button;
        // The lookup is repeated on each try because the button may not exist yet; the handle is
        // tested before the component is touched.
        ASSERT_TRUE(Run([&] {
            button = engine::GameObject::Find("CreationTools/CreationToolsView/ToolBar/" +
                                              std::string(GifStickerObjects::ToolBarButton));
            return button && button->GetComponent<engine::Button>()->IsInteractable();
        })) << "no usable GIF button on the shown tool bar";
        button->GetComponent<engine::Button>()->Press();
        ASSERT_TRUE(Run([&] { return View().View().IsVisible(); }))
            << "graph events: " << ::testing::PrintToString(graphEvents);
    }

    // Looks the view up anew on each call and dereferences what it finds, so it needs the scene to
    // be running.
    GifPlacementView& View() {
        // The canvas is always active; the view below it only while shown.
        return *engine::GameObject::Find(GifStickerObjects::Canvas)
                    ->GetTransform()
                    .Find(GifStickerObjects::View)
                    ->GetComponent<GifPlacementView>();
    }
    engine::Button& ButtonNamed(const std::string& path) {
        return *View().GetTransform().Find(path)->GetComponent<engine::Button>();
    }
    // A user's press, once the button takes presses.
    void Press(engine::Button& button) {
        // If the button never becomes interactable, the assertion returns here and no press is
        // made.
        ASSERT_TRUE(Run([&] { return button.IsInteractable(); })) << button.GetGameObject().Name();
        button.Press();
    }
    void OpenPanel() { Press(ButtonNamed(GifStickerObjects::ShowGifsButton)); }
    void ClosePanel() {
        Press(ButtonNamed(std::string(GifStickerObjects::Panel) + "/" +
                          GifStickerObjects::HidePanelButton));
    }
    // The item count alone is not enough: after a reopening, the old list can still have the
    // expected size. A caller that reopens the panel therefore waits for an old item to go first.
    bool ListBuilt(std::size_t items) {
        return Run([&] { return !View().IsLoadingList() && View().ListItems().size() == items; },
                   50'000'000);
    }
    platform::IGifPlayers& Players() { return runtime->Module().Resolve<platform::IGifPlayers>(); }
    // Counts the objects under the list's root, which would reveal items dropped from ListItems
    // but not destroyed.
    int ContentChildren() { return View().giphyListContentRoot->GetTransform().ChildCount(); }

    platform::testing::LoopbackServer server;
    // Guards the three trending fields below, which the server's handler reads or writes on a
    // thread of its own.
    std::mutex mutex;
    int trendingStatus = 200;
    std::string trendingBody;
    int trendingRequests = 0;
    // As a member it captures from the fixture's construction on, so messages logged while the
    // scene opens are included.
    engine::ScopedLogCapture log;
};

// One run through the panel's life: open, open again while it is open, then close. The counts of
// items, child objects, players and decode streams are compared at each stage.
TEST_F(GifStickersTest, ThePanelListsTheTrendingStickersAndReopeningRebuildsTheList) {
    OpenGifView();
    ASSERT_FALSE(HasFatalFailure());
    GifPlacementView& view = View();
    EXPECT_FALSE(view.gifsDisplayPanel->GetGameObject().ActiveSelf()) << "hidden until opened";
    // The view alone turns the gaze pointer off; the panel is still hidden at this point.
    EXPECT_EQ(engine::ManipulationPointers::GazePointerBehavior(),
              engine::PointerBehavior::AlwaysOff);

    OpenPanel();
    ASSERT_TRUE(ListBuilt(3)) << ::testing::PrintToString(log.Texts()) << " panel y "
                              << view.gifsDisplayPanel->AnchoredPosition().y << " requests "
                              << trendingRequests;
    // The panel rests at y = 0 when open and at minus its own height when closed, as checked at
    // the end.
    EXPECT_FLOAT_EQ(view.gifsDisplayPanel->AnchoredPosition().y, 0.0f) << "slid in";
    EXPECT_TRUE(log.Contains("Giphy Trending Stickers results count: 3"));
    std::vector<std::string> names;
    for (const auto& item : view.ListItems()) {
        names.push_back(item->GetGameObject().Name());
    }
    // The names keep the order of the answer. The broken sticker is listed too, since its entry in
    // the JSON is sound and just its file is not.
    EXPECT_EQ(names, (std::vector<std::string>{"Item - id1", "Item - id2", "Item - idbroken"}));
    // The good previews show; the broken one keeps its loading icon and shows nothing.
    ASSERT_TRUE(Run(
        [&] {
            return view.ListItems()[0]->IsPreviewShown() && view.ListItems()[1]->IsPreviewShown();
        },
        50'000'000));
    for (int i = 0; i < 2; ++i) {
        const GiphyListItemLoader& item = *view.ListItems()[i];
        EXPECT_FALSE(item.loadingIcon->ActiveSelf()) << i;
        EXPECT_TRUE(item.gifImage->Enabled()) << i;
        EXPECT_NE(item.gifImage->GetTexture(), nullptr) << i;
    }
    const GiphyListItemLoader& broken = *view.ListItems()[2];
    // Waits until the log names the file. Without this the checks below could pass merely because
    // the answer had not arrived yet.
    ASSERT_TRUE(Run([&] { return log.Contains("broken.gif"); }, 50'000'000));
    // A few more frames give a wrongly shown preview the time to appear.
    Frames(3);
    EXPECT_FALSE(broken.IsPreviewShown());
    EXPECT_TRUE(broken.loadingIcon->ActiveSelf()) << "a preview that never decodes keeps its icon";
    EXPECT_FALSE(broken.gifImage->Enabled());
    // The player of the broken preview counts as well; a failed decode does not remove it.
    EXPECT_EQ(Players().Count(), 3);

    // Opening again without closing: the old items and their players go, the list is rebuilt.
    const engine::Handle<GiphyListItemLoader> old = view.ListItems()[0];
    OpenPanel();
    // The handle turns false once the old item is destroyed, which tells the rebuilt list from the
    // first one of the same length.
    ASSERT_TRUE(Run([&] { return !old; }, 50'000'000));
    ASSERT_TRUE(ListBuilt(3));
    // Three and not six: the old objects are gone, not just hidden behind the new ones.
    EXPECT_EQ(ContentChildren(), 3);
    EXPECT_EQ(Players().Count(), 3);
    // The second opening asked the server again instead of reusing the first answer.
    EXPECT_EQ(trendingRequests, 2);

    // Closing clears every named player and destroys the list once the panel is down.
    ASSERT_TRUE(Run(
        [&] {
            return view.ListItems()[0]->IsPreviewShown() && view.ListItems()[1]->IsPreviewShown();
        },
        50'000'000));
    const int streams = platform::GifDecodeQueue::Shared().StreamCount();
    // The decode queue is shared, so it may hold other streams; hence a lower bound here and a
    // difference of two below, one for each good preview.
    ASSERT_GE(streams, 2) << "the looping previews are decoding";
    ClosePanel();
    // The list is checked after the panel has gone inactive, because it is cleared at the end of
    // the slide and not at the press.
    ASSERT_TRUE(Run([&] { return !view.gifsDisplayPanel->GetGameObject().ActiveSelf(); }));
    EXPECT_FLOAT_EQ(view.gifsDisplayPanel->AnchoredPosition().y, -view.gifsDisplayPanel->Size().y);
    EXPECT_TRUE(view.ListItems().empty());
    EXPECT_EQ(ContentChildren(), 0);
    EXPECT_EQ(Players().Count(), 0);
    EXPECT_LE(platform::GifDecodeQueue::Shared().StreamCount(), streams - 2)
        << "the previews stop decoding";
}

// An empty list, an answer without the data field and an error status with a body that is not JSON
// must all end in the same message and the same empty state.
TEST_F(GifStickersTest, AnEmptyOrFailedAnswerLeavesTheListEmpty) {
    OpenGifView();
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        int status;
        const char* body;
    };
    for (const Case& c :
         {Case{200, R"({"data": []})"}, Case{200, R"({"meta": {}})"}, Case{503, "busy"}}) {
        SCOPED_TRACE(c.body);
        SetTrending(c.status, c.body);
        // The message of the previous case would otherwise satisfy the wait below at once.
        log.Sink().Clear();
        OpenPanel();
        ASSERT_TRUE(Run([&] { return log.Contains(GifPlacementView::NoResultsLog); }, 50'000'000));
        // Loading has to end after a failure too, or ListBuilt could not succeed for a later
        // opening.
        EXPECT_FALSE(View().IsLoadingList());
        EXPECT_TRUE(View().ListItems().empty());
        EXPECT_EQ(ContentChildren(), 0);
    }
}

// Places a sticker from the list, closes the panel and compares the pixels around the sticker at
// two frames of its GIF.
TEST_F(GifStickersTest, APlacedGifAnimatesOnScreen) {
    SetTrending(200, Answer({"3"}));
    OpenGifView();
    ASSERT_FALSE(HasFatalFailure());
    OpenPanel();
    ASSERT_TRUE(ListBuilt(1));
    Press(*View().ListItems()[0]->button);
    // The press does not place the GIF at once, so the count is awaited.
    ASSERT_TRUE(Run([&] { return View().PlacedCount() == 1; }, 50'000'000));
    // The panel must not cover the pixels read below. The placed GIF goes on playing, so closing
    // clears the list's players and not this one.
    ClosePanel();
    ASSERT_TRUE(Run([&] { return !View().gifsDisplayPanel->GetGameObject().ActiveSelf(); }));

    engine::Handle<engine::GameObject> sticker = engine::GameObject::Find("GifSticker");
    ASSERT_TRUE(sticker) << "the placed GIF is an object of its own";
    // Frame counts, source and failure are read from the concrete player, so the interface found
    // on the object is cast down.
    auto* player = dynamic_cast<platform::GifPlayer*>(
        sticker->GetComponentInChildren<platform::IGifPlayer>().Get());
    ASSERT_NE(player, nullptr);
    // Ending the wait on failure as well reports a bad decode directly instead of as a timeout.
    ASSERT_TRUE(Run([&] { return player->FramesShown() > 0 || player->HasFailed(); }, 50'000'000));
    ASSERT_FALSE(player->HasFailed());
    EXPECT_EQ(player->Source(), server.BaseUrl() + "/media/3.gif");

    // The sticker's part of the screen, at two frames of the GIF a delay apart.
    const engine::Vector3 centre =
        engine::Camera::Main()->WorldToScreenPoint(player->GetTransform().Position());
    // For a point behind the camera the x and y would not say where the sticker is on the screen.
    ASSERT_GT(centre.z, 0.0f) << "in front of the camera";
    // Reads a square of 13 by 13 pixels, 6 to either side of the centre. Pixels beyond the
    // screen's edge are skipped, so the result is empty if the sticker is off screen.
    const auto region = [&] {
        const engine::Image screen = engine::ReadPixels(nullptr);
        std::vector<engine::Rgba8> pixels;
        for (int y = static_cast<int>(centre.y) - 6; y <= static_cast<int>(centre.y) + 6; ++y) {
            for (int x = static_cast<int>(centre.x) - 6; x <= static_cast<int>(centre.x) + 6; ++x) {
                if (x >= 0 && y >= 0 && x < screen.Width() && y < screen.Height()) {
                    pixels.push_back(screen.GetPixel(x, y));
                }
            }
        }
        return pixels;
    };
    ASSERT_TRUE(Run([&] { return player->FrameIndex() == 0; }, 50'000'000));
    // One more frame, so that the GIF frame just reached is drawn before the pixels are read.
    Frames(1);
    const std::vector<engine::Rgba8> first = region();
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(Run([&] { return player->FrameIndex() == 2; }, 50'000'000));
    Frames(1);
    // The centre was computed once, so both readings cover the same pixels and can be compared as
    // a whole.
    EXPECT_NE(region(), first) << "the GIF moves on screen";
    EXPECT_EQ(Tools().ActiveTrelkContentSystem()->GetTransform().Find("GifSticker"), nullptr)
        << "not trelk content";
}

// Five loaders cover both load types: two that must play, and an empty path, a path out of the
// folder and an unknown key that must leave their players untouched.
TEST_F(GifStickersTest, PackagedGifsPlayFromTheCatalogueOrTheContentFolder) {
    OpenCreationScene();
    ASSERT_FALSE(HasFatalFailure());
    const auto loader = [&](GifLoadType type, const std::string& value) {
        auto object = engine::GameObject::Create("Packaged " + value);
        object->AddComponent<engine::RawImage>();
        platform::GifPlayer& player = *object->AddComponent<platform::GifPlayer>();
        LocalGifLoader& local = *object->AddComponent<LocalGifLoader>();
        // Just the field that belongs to the load type is filled, so a loader reading the other
        // one would find nothing to play.
        local.loadType = type;
        (type == GifLoadType::URL ? local.loadUrl : local.gifToLoad.Key) = value;
        // The object is made in code, so the test injects it itself, after the fields are set.
        local.Inject(*runtime->Module().SceneContext());
        return std::pair<platform::GifPlayer*, LocalGifLoader*>{&player, &local};
    };
    const auto fromUrl = loader(GifLoadType::URL, "gifs/PackagedGif.gif");
    const auto fromAsset = loader(GifLoadType::AssetReference, "PackagedGif");
    const auto empty = loader(GifLoadType::URL, "");
    const auto outside = loader(GifLoadType::URL, "../settings/AppSettings.json");
    const auto missing = loader(GifLoadType::AssetReference, "NoSuchGif");
    // Waiting for the unknown key's message as well keeps the negative checks below from running
    // before that lookup has ended.
    ASSERT_TRUE(Run(
        [&] {
            return fromUrl.first->FramesShown() > 0 && fromAsset.first->FramesShown() > 0 &&
                   log.Contains("NoSuchGif");
        },
        50'000'000));
    EXPECT_EQ(fromUrl.first->Texture()->Width(), 160);
    for (const auto& [player, local] : {empty, outside, missing}) {
        EXPECT_FALSE(local->HasLoaded());
        EXPECT_EQ(player->Texture(), nullptr);
        // The loader gives up before it reaches the player, so this is no decode failure.
        EXPECT_FALSE(player->HasFailed()) << "nothing was asked of the player";
    }
    EXPECT_TRUE(log.Contains("must stay inside the content folder"));

    // The pack's template carries a player and a loader of the packaged GIF.
    engine::AssetCatalog& catalog = runtime->Module().Resolve<engine::AssetCatalog>();
    const engine::AssetOperation<engine::Handle<engine::GameObject>> made =
        catalog.Instantiate("PackagedGifSticker");
    // The catalogue works asynchronously; the result is read after the operation is done and has
    // succeeded.
    ASSERT_TRUE(Run([&] { return made.IsDone(); }));
    ASSERT_TRUE(made.Succeeded()) << made.Error();
    auto* templated = dynamic_cast<platform::GifPlayer*>(
        made.Result()->GetComponentInChildren<platform::IGifPlayer>().Get());
    ASSERT_NE(templated, nullptr);
    // More than one frame, so the template's GIF runs on and does not stop at its first picture.
    ASSERT_TRUE(Run([&] { return templated->FramesShown() > 1; }, 50'000'000));
}

}  // namespace
}  // namespace trelk::testing
