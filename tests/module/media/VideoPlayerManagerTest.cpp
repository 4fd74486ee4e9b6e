// The full-screen video view with the real player (FFmpeg) on the headless GPU: clips recorded by
// the real encoder, the sample pack's tutorial clip through the asset cache, thumbnails through a
// picture downloader that answers when the test says so.

#include "engine/assets/AssetCache.h"
#include "engine/assets/AssetCatalog.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/async/Awaitables.h"
#include "engine/base/log.h"
#include "engine/render/Readback.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/FlowGraphController.h"
#include "engine/ui/Popup.h"
#include "engine/ui/PopupManager.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/UiObjects.h"
#include "module/content/IPictureDownloader.h"
#include "module/core/TrelkConstants.h"
#include "module/media/VideoPlayerInstaller.h"
#include "module/media/VideoPlayerManager.h"
#include "platform/video/VideoComponents.h"
#include "platform/video/VideoPlayer.h"
#include "tests/engine/render/GpuTestSupport.h"
#include "tests/platform/video/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace trelk {
namespace {

namespace O = VideoPlayerObjects;
using platform::testing::BottomColor;
using platform::testing::MeanColor;
using platform::testing::Near;

// Answers each download when the test releases it, with a picture of one colour.
class HeldPictures final : public IPictureDownloader {
public:
    // The URL is taken by value, so the coroutine owns its copy and does not depend on the
    // caller's string. It is noted before the first suspension, which lets a test check the
    // request while the picture is still held back.
    engine::Task<std::shared_ptr<engine::Texture2D>> DownloadImage(std::string url) override {
        requested.push_back(url);
        // The wait looks at the member through a pointer instead of a copied value, so a later
        // change by the test is seen. This also means the object has to outlive any download that
        // is still waiting.
        const bool* released = &release;
        auto ready = [released] { return *released; };
        co_await engine::WaitUntil(ready);
        engine::Image picture(4, 4, engine::PixelFormat::RGBA8);
        // One opaque magenta colour lets a test recognise the thumbnail from a single pixel.
        picture.Fill({255, 0, 255, 255});
        co_return engine::Texture2D::FromImage(picture);
    }
    std::vector<std::string> requested;
    // When this is already true at the request, the wait is over at once and the picture arrives
    // within the PlayVideo call; when false, the download stays suspended until the test sets it.
    bool release = false;
};

class VideoPlayerManagerTest : public engine::testing::GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        // Eight frames, numbered 0 to 7, each recognisable by its BottomColor; the frame counts in
        // the tests rest on this number.
        clip = platform::testing::RecordPatternClip(scratch.Path() / "clip.mp4", 64, 48, 8);
        // The registry has to know the video components before the view is built, because the view
        // takes its player from there.
        platform::RegisterVideoComponents(registry);
        manager = &BuildVideoPlayerView(&registry);
        view = manager->ViewHandle().Get();
        renderer = FindObject(O::Renderer)->GetComponent<engine::RawImage>().Get();
        spinner = FindObject(O::Spinner);
        play = FindObject(O::PlayButton);
        skip = FindObject(O::SkipButton);
        // The manager hands out its player under a more general type; the tests need the concrete
        // one for its frame counters and its SkipOnDrop flag.
        player = dynamic_cast<platform::VideoPlayer*>(manager->VideoPlayer());
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the player
        // without checking it again.
        ASSERT_NE(player, nullptr) << "the view's player comes from the registry";
        sent = engine::FlowGraphController::EventSent().Subscribe(
            [this](const std::string& name) { events.push_back(name); });
    }
    void TearDown() override {
        // The event is reached through a static function and is not owned by the fixture, while
        // the handler captures this. Without the release, an event sent later would call into a
        // destroyed fixture.
        sent.Release();
        GpuTest::TearDown();
    }

    // A child of the (hidden) view.
    engine::GameObject* FindObject(std::string_view name) {
        // The search goes through the manager's transform, which also reaches objects that are
        // switched off. A missing name gives null.
        engine::Transform* child = manager->GetTransform().Find(std::string(name));
        return child != nullptr ? &child->GetGameObject() : nullptr;
    }
    bool RunUntil(const std::function<bool()>& done) { return runtime->RunUntil(done, 50'000'000); }
    engine::Image RenderTexturePixels() {
        // The cast yields a render texture only while the renderer shows the video. With a
        // thumbnail up it is a Texture2D and the cast gives null, so call this only once the
        // video's texture is in place.
        auto* target = dynamic_cast<engine::RenderTexture*>(renderer->GetTexture().get());
        return engine::ReadPixels(target);
    }

    platform::testing::ScratchFolder scratch;
    std::filesystem::path clip;
    engine::ComponentRegistry registry;
    VideoPlayerManager* manager = nullptr;
    engine::View* view = nullptr;
    engine::RawImage* renderer = nullptr;
    engine::GameObject* spinner = nullptr;
    engine::GameObject* play = nullptr;
    engine::GameObject* skip = nullptr;
    platform::VideoPlayer* player = nullptr;
    engine::Connection sent;
    std::vector<std::string> events;
};

TEST_F(VideoPlayerManagerTest, AClipPlaysOnceShownAndTheReplayButtonStartsItOver) {
    engine::ScopedLogCapture log;
    // The second argument decides about the skip button: it shows here with true and stays hidden
    // in the tests that check it with false.
    manager->PlayVideo(std::make_shared<engine::VideoClip>("Clip", clip, 0), true);
    EXPECT_EQ(events, std::vector<std::string>{"ShowVideoPlayer"});
    EXPECT_TRUE(spinner->ActiveSelf());
    EXPECT_TRUE(skip->ActiveSelf());
    EXPECT_FALSE(play->ActiveSelf());
    EXPECT_TRUE(log.Contains("[VideoPlayerManager] OnPlayVideoButtonClicked"));
    EXPECT_FALSE(player->SkipOnDrop()) << "a clip shows every frame";

    // The spinner goes when the first frame arrives, so this wait marks the real start of playback
    // and not the call that asked for it.
    ASSERT_TRUE(RunUntil([&] { return !spinner->ActiveSelf(); }));
    EXPECT_TRUE(log.Contains("[VideoPlayerManager] OnPlaybackStarted"));
    ASSERT_TRUE(RunUntil([&] { return play->ActiveSelf(); })) << "the replay button at the end";
    // With no frame skipped, the count matches the clip's length exactly.
    EXPECT_EQ(player->FramesShown(), 8);
    // The last frame is in the render texture the raw image shows (drawn at 720 x 1280).
    const engine::Image shown = RenderTexturePixels();
    // Frames count from zero, so the last of eight is 7. The area spans rows 100 to 499 of 1280,
    // well inside the lower half and clear of the edges.
    EXPECT_TRUE(Near(MeanColor(shown, 100, 100, 500, 400), BottomColor(7)));

    // Another video while the view is open plays at once.
    manager->PlayVideo(std::make_shared<engine::VideoClip>("Clip", clip, 0), true);
    EXPECT_FALSE(play->ActiveSelf());
    ASSERT_TRUE(RunUntil([&] { return play->ActiveSelf(); }));
    // Eight again and not sixteen: the counter starts afresh with each playback.
    EXPECT_EQ(player->FramesShown(), 8);

    engine::Button& replay = *play->GetComponent<engine::Button>();
    replay.Press();
    EXPECT_FALSE(play->ActiveSelf());
    // The replay button was hidden by the press, so waiting for it alone would not tell a restart
    // from the frame. Seeing frame 0 proves that playback went back to the beginning.
    ASSERT_TRUE(RunUntil([&] { return player->Frame() == 0; })) << "it starts over";
    ASSERT_TRUE(RunUntil([&] { return play->ActiveSelf(); }));
    EXPECT_EQ(player->FramesShown(), 8);
}

TEST_F(VideoPlayerManagerTest, ATrelkWithoutAThumbnailShowsTheSpinnerOverAnEmptyRenderer) {
    TrelkData record;
    record.Video = VideoData{};
    // A plain file path serves as the URL, so the streaming route is tested without a network.
    record.Video->VideoUrl = clip.string();
    manager->PlayVideo(&record, false);
    EXPECT_FALSE(skip->ActiveSelf());
    EXPECT_TRUE(spinner->ActiveSelf());
    EXPECT_TRUE(player->SkipOnDrop()) << "a streamed video skips late frames";
    // With no thumbnail to show, the renderer gets the player's own texture straight away.
    EXPECT_EQ(renderer->GetTexture().get(), player->TargetTexture().get());
    // Until the first frame the renderer holds nothing of a video.
    EXPECT_TRUE(Near(MeanColor(RenderTexturePixels(), 100, 100, 500, 1000), {0, 0, 0, 255}, 2));
    ASSERT_TRUE(RunUntil([&] { return !spinner->ActiveSelf(); }));
    EXPECT_TRUE(Near(MeanColor(RenderTexturePixels(), 100, 100, 500, 400), BottomColor(0), 16));
}

TEST_F(VideoPlayerManagerTest, AThumbnailStandsUntilTheFirstFrameAndNeverCoversTheVideo) {
    HeldPictures pictures;
    // No asset cache is given, since this test plays by URL and never by asset reference.
    manager->SetCollaborators(nullptr, &pictures);
    TrelkData record;
    record.Video = VideoData{};
    record.Video->VideoUrl = clip.string();
    record.Video->ThumbnailUrl = "http://127.0.0.1:9/thumb.png";

    // The picture arrives before the first frame (here at once): shown, then replaced by the
    // video when its first frame comes.
    pictures.release = true;
    manager->PlayVideo(&record, false);
    ASSERT_EQ(pictures.requested, std::vector<std::string>{"http://127.0.0.1:9/thumb.png"});
    // The video's texture is a RenderTexture, so this cast succeeds only if the thumbnail is what
    // the renderer holds.
    auto* thumbnail = dynamic_cast<engine::Texture2D*>(renderer->GetTexture().get());
    ASSERT_NE(thumbnail, nullptr) << "the thumbnail stands while the video loads";
    EXPECT_EQ(thumbnail->GetPixel(1, 1), (engine::Rgba8{255, 0, 255, 255}));
    EXPECT_TRUE(spinner->ActiveSelf());
    ASSERT_TRUE(RunUntil([&] { return !spinner->ActiveSelf(); }));
    EXPECT_EQ(renderer->GetTexture(), player->TargetTexture());

    // The picture arrives after the first frame: not shown.
    view->Hide(true);
    // Lowered before the second play; otherwise the new download would complete at once and repeat
    // the first case.
    pictures.release = false;
    manager->PlayVideo(&record, false);
    ASSERT_TRUE(RunUntil([&] { return !spinner->ActiveSelf(); }));
    pictures.release = true;
    // These frames let the waiting download resume and try to deliver its picture. Checked without
    // them, the result would hold trivially.
    Step(3);
    EXPECT_EQ(renderer->GetTexture(), player->TargetTexture());
}

TEST_F(VideoPlayerManagerTest, ANullRecordOrOneWithoutAVideoShowsThePlaybackErrorPopup) {
    engine::Handle<engine::GameObject> popups = engine::CreateUiObject("Popups");
    engine::PopupManager& database = *popups->AddComponent<engine::PopupManager>();
    engine::Handle<engine::GameObject> errorObject =
        engine::CreateUiObject(std::string(ToString(PopupName::VideoPlaybackErrorPopup)), *popups);
    errorObject->SetActive(false);
    engine::Popup& error = *errorObject->AddComponent<engine::Popup>();
    database.AddPopup(error);

    engine::ScopedLogCapture log;
    // The cast selects the overload for a record, as a bare nullptr does not say which of the
    // PlayVideo versions is meant.
    manager->PlayVideo(static_cast<const TrelkData*>(nullptr), true);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "[VideoPlayerManager] Cannot play video back, SprayData is null"));
    EXPECT_TRUE(error.IsVisible());
    EXPECT_TRUE(events.empty()) << "nothing plays";

    // Hidden again, so that the second visibility check can only be met by the second call.
    error.Hide(true);
    // A fresh record has no Video set, which is a different case from a null record but ends in
    // the same popup.
    TrelkData noVideo;
    manager->PlayVideo(&noVideo, true);
    EXPECT_TRUE(error.IsVisible());
    EXPECT_TRUE(events.empty());
}

TEST_F(VideoPlayerManagerTest, APlayerErrorIsLoggedAndTheSpinnerStays) {
    engine::ScopedLogCapture log;
    manager->PlayVideo((scratch.Path() / "missing.mp4").string(), false);
    // The call itself returns normally for a missing file; the failure surfaces later through the
    // player, hence the wait on the log.
    ASSERT_TRUE(RunUntil([&] { return log.Contains("Error playing video: "); }));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "missing.mp4"));
    // A few more frames show that nothing takes the spinner away after the error.
    Step(5);
    EXPECT_TRUE(spinner->ActiveSelf());
}

TEST_F(VideoPlayerManagerTest, ACatalogueClipLoadsByReferenceAndGoesWhenTheViewHides) {
    engine::AssetCatalog catalog(engine::AssetCatalogSettings{
        std::filesystem::path(TRELK_BINARY_DIR) / "assets" / "pack", scratch.Path() / "cache", ""});
    engine::AssetCache cache(catalog);
    // This time the cache is supplied and the downloader left out: a clip played by reference has
    // no thumbnail to fetch here.
    manager->SetCollaborators(&cache, nullptr);
    manager->PlayVideo(AssetReference{"PhotosphereTutorialClip"}, true);
    EXPECT_EQ(manager->CachedVideoAssetRef().Key, "PhotosphereTutorialClip");
    EXPECT_TRUE(spinner->ActiveSelf());
    // Waiting past the third frame makes sure the clip is really playing, so the skip below
    // interrupts a running video.
    ASSERT_TRUE(RunUntil([&] { return player->IsPlaying() && player->FramesShown() > 3; }));
    EXPECT_EQ(player->Width(), 360);
    EXPECT_TRUE(cache.IsLoaded("PhotosphereTutorialClip"));

    skip->GetComponent<engine::Button>()->Press();  // skip: the view hides
    // The stop and the release of the clip are checked before any frame is stepped, so they belong
    // to the press itself. The view's object is switched off later, which is why the next step
    // waits.
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_FALSE(cache.IsLoaded("PhotosphereTutorialClip"));
    EXPECT_TRUE(manager->CachedVideoAssetRef().Key.empty());
    ASSERT_TRUE(RunUntil([&] { return !view->GetGameObject().ActiveSelf(); }));
    // Disabled with its object: the render texture's GPU objects are freed.
    auto* target = dynamic_cast<engine::RenderTexture*>(renderer->GetTexture().get());
    EXPECT_FALSE(target->IsCreated());
}

}  // namespace
}  // namespace trelk
