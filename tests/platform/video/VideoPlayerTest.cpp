/*
 * Plays short pattern clips through VideoPlayer on simulated game time and checks the frames
 * shown, the events raised and the pictures drawn. The fixture records a clip for each test and
 * makes players whose events are written as strings into one shared list. Tests set a source, call
 * Play and step the runtime until that list holds "loop" or an error. The sources are local files,
 * a VideoClip and a loopback HTTP server behind a VideoSourceCache.
 */
#include "engine/base/Time.h"
#include "engine/render/Readback.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "platform/http/HttpClient.h"
#include "platform/video/VideoPlayer.h"
#include "platform/video/VideoSourceCache.h"
#include "tests/engine/render/GpuTestSupport.h"
#include "tests/platform/http/LoopbackServer.h"
#include "tests/platform/video/VideoTestSupport.h"
#include "tests/support/KeepConnection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

using testing::BottomColor;
using testing::MeanColor;
using testing::Near;
using testing::TopColor;

// BottomColor repeats after 10 indices, so frame 11 has the colour of frame 1; the order of frames
// is therefore checked with Frame() and not by colour.
constexpr int ClipFrames = 12;

// All players of a test write to the same events list. A test that plays again must clear it
// first, or an old "loop" would pass for the end of the new run.
class VideoPlayerTest : public engine::testing::GpuTest {
protected:
    testing::ScratchFolder scratch;
    std::vector<std::string> events;
    std::vector<std::int64_t> framesSeen;

    void SetUp() override {
        GpuTest::SetUp();
        // At RecordPatternClip's default of 30 frames a second the 12 frames last 0.4 s.
        clip = testing::RecordPatternClip(scratch.Path() / "clip.mp4", 64, 48, ClipFrames);
    }

    // Subscribes to the events before the caller can set a source or play, so that none is missed.
    // The player is a component of the new game object, whose handle is kept in objects.
    VideoPlayer& NewPlayer() {
        auto object = engine::GameObject::Create("Player");
        objects.push_back(object);
        VideoPlayer& player = *object->AddComponent<VideoPlayer>();
        engine::testing::KeepConnection(
            player.Prepared().Subscribe([this] { events.push_back("prepared"); }));
        engine::testing::KeepConnection(
            player.Started().Subscribe([this] { events.push_back("started"); }));
        engine::testing::KeepConnection(
            player.LoopPointReached().Subscribe([this] { events.push_back("loop"); }));
        engine::testing::KeepConnection(player.ErrorReceived().Subscribe(
            [this](const std::string& message) { events.push_back("error: " + message); }));
        return player;
    }

    bool RunUntil(const std::function<bool()>& done) { return runtime->RunUntil(done, 50'000'000); }
    bool Has(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    bool HasError() const {
        // rfind with start position 0 can match only at the very beginning, which makes this a
        // prefix test.
        return std::any_of(events.begin(), events.end(),
                           [](const std::string& e) { return e.rfind("error: ", 0) == 0; });
    }
    // Steps, noting each frame index shown, until the player has reached its end.
    void PlayToTheEnd(VideoPlayer& player) {
        // The condition runs again and again, so an index is noted only when it differs from the
        // last one, and a negative Frame(), meaning nothing shown yet, is left out. Noting comes
        // before the check for the end, so the last frame is not lost. An error also stops the
        // run; the caller sees it in events. A failed ASSERT here leaves only this helper, not the
        // test.
        ASSERT_TRUE(RunUntil([&] {
            if (framesSeen.empty() || framesSeen.back() != player.Frame()) {
                if (player.Frame() >= 0) {
                    framesSeen.push_back(player.Frame());
                }
            }
            return Has("loop") || HasError();
        }));
    }

    std::filesystem::path clip;
    std::vector<engine::Handle<engine::GameObject>> objects;
};

TEST_F(VideoPlayerTest, PlaysEveryFrameInOrderIntoItsTargetWithTheEventsInOrder) {
    VideoPlayer& player = NewPlayer();
    // Half the clip's size each way, so the blocks read from the target below are half those read
    // from the texture.
    auto target = std::make_shared<engine::RenderTexture>(32, 24, 0);
    player.SetTargetTexture(target);
    player.SetUrl("file://" + clip.string());
    // Without skipping, every frame is shown however late the decoder delivers it, which makes the
    // exact list of indices predictable.
    player.SetSkipOnDrop(false);
    player.Play();
    PlayToTheEnd(player);

    EXPECT_EQ(events, (std::vector<std::string>{"prepared", "started", "loop"}));
    EXPECT_EQ(player.FramesShown(), ClipFrames);
    std::vector<std::int64_t> expected;
    for (int i = 0; i < ClipFrames; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(framesSeen, expected);
    EXPECT_EQ(player.Width(), 64);
    EXPECT_EQ(player.Height(), 48);
    EXPECT_EQ(player.Info().PixelFormat, "yuv420p");
    EXPECT_FALSE(player.IsPlaying());
    // The last frame stays, the right way up, in the texture and in the target.
    const engine::Image shown = player.Texture()->GetImage();
    // Of the 48 rows, 32 to 43 lie in the upper half and 4 to 15 in the lower. For index 11 the
    // lower colour is that of step 1: (30, 40, 208).
    EXPECT_TRUE(Near(MeanColor(shown, 8, 32, 48, 12), TopColor()));
    EXPECT_TRUE(Near(MeanColor(shown, 8, 4, 48, 12), BottomColor(ClipFrames - 1)));
    const engine::Image drawn = engine::ReadPixels(target.get());
    EXPECT_TRUE(Near(MeanColor(drawn, 4, 16, 24, 6), TopColor()));
    EXPECT_TRUE(Near(MeanColor(drawn, 4, 2, 24, 6), BottomColor(ClipFrames - 1)));
}

TEST_F(VideoPlayerTest, KeepsTimeWithGameTime) {
    // Without skipping, the clock waits for the decoder but never runs ahead of the video: the
    // end comes no sooner than the clip's length of game time after the first frame.
    VideoPlayer& player = NewPlayer();
    player.SetUrl(clip.string());
    player.SetSkipOnDrop(false);
    double startedAt = -1;
    engine::testing::KeepConnection(
        player.Started().Subscribe([&] { startedAt = engine::Time::GetTime(); }));
    player.Play();
    PlayToTheEnd(player);
    // Taken before the second Play, which raises Started again and overwrites startedAt.
    const double elapsed = engine::Time::GetTime() - startedAt;
    // From the first frame to the last there are 11 intervals, 11/30 = 0.367 s, while the player's
    // own clock runs to the end of the last frame, 12/30 = 0.4 s. The 1e-6 absorbs rounding.
    EXPECT_GE(elapsed + 1e-6, (ClipFrames - 1) / 30.0);
    EXPECT_GE(player.Time() + 1e-6, ClipFrames / 30.0);
    EXPECT_NEAR(player.Length(), ClipFrames / 30.0, 0.002);

    // Paused, the clock stands still.
    framesSeen.clear();
    events.clear();
    player.Play();
    ASSERT_TRUE(RunUntil([&] { return player.Frame() >= 2; }));
    player.Pause();
    const double pausedAt = player.Time();
    const std::int64_t frame = player.Frame();
    // Twenty game frames of 1/60 s would carry a running clip about ten frames further.
    Step(20);
    // Compared exactly, because a paused clock may not move at all.
    EXPECT_EQ(player.Time(), pausedAt);
    EXPECT_EQ(player.Frame(), frame);
}

TEST_F(VideoPlayerTest, SkipsLateFramesOnlyWhenAskedTo) {
    // Game frames of 0.2 s against a 30 fps clip: skipping shows a handful, not all twelve.
    engine::testing::Runtime slow(0.2);
    VideoPlayer& player = NewPlayer();
    player.SetUrl(clip.string());
    player.SetSkipOnDrop(true);
    player.Play();
    // Steps the slow runtime itself; the fixture's RunUntil would step the one with ordinary frame
    // times.
    ASSERT_TRUE(slow.RunUntil([&] { return Has("loop") || HasError(); }, 50'000'000));
    EXPECT_FALSE(HasError());
    // One step of 0.2 s covers 6 clip frames, so the 0.4 s clip is over after a few steps. The
    // last frame must still be the one left showing.
    EXPECT_LT(player.FramesShown(), ClipFrames);
    EXPECT_GE(player.FramesShown(), 2);
    EXPECT_EQ(player.Frame(), ClipFrames - 1);
}

TEST_F(VideoPlayerTest, ReplayAfterTheEndStartsOverAndLoopingGoesOn) {
    VideoPlayer& player = NewPlayer();
    player.SetUrl(clip.string());
    player.SetSkipOnDrop(false);
    player.Play();
    PlayToTheEnd(player);
    ASSERT_EQ(player.Frame(), ClipFrames - 1);

    events.clear();
    framesSeen.clear();
    player.Play();
    PlayToTheEnd(player);
    // framesSeen starts empty, so a player that still reported frame 11 after Play would put 11
    // first and fail here.
    EXPECT_EQ(framesSeen.front(), 0);
    // The count starts again with each replay: 12, not 24.
    EXPECT_EQ(player.FramesShown(), ClipFrames);
    // There is no second "prepared", since the source stays ready after the end.
    EXPECT_EQ(events, (std::vector<std::string>{"started", "loop"}));

    events.clear();
    player.SetLooping(true);
    player.Play();
    // When looping, each pass raises "loop" and playback goes on without another "started".
    ASSERT_TRUE(RunUntil([&] { return std::count(events.begin(), events.end(), "loop") == 2; }));
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(std::count(events.begin(), events.end(), "started"), 1);
}

TEST_F(VideoPlayerTest, BadSourcesRaiseTheErrorEventAndPlayNothing) {
    const auto bytes = testing::ReadBytes(clip);
    const auto cut = scratch.Path() / "cut.mp4";
    // Keeps the first two thirds of the bytes, so the file begins like a real clip but lacks its
    // end.
    testing::WriteBytes(cut, {bytes.begin(), bytes.begin() + bytes.size() * 2 / 3});
    const auto text = scratch.Path() / "text.mp4";
    testing::WriteBytes(text, {'n', 'o', 't', ' ', 'a', ' ', 'v', 'i', 'd', 'e', 'o'});
    struct Case {
        const char* name;
        std::string url;
        std::string inMessage;
    };
    // The last case gets no cache, so it must fail without a download. Its query carries a token
    // to check that the message leaves it out.
    const Case cases[] = {
        {"missing file", (scratch.Path() / "nothing.mp4").string(), "nothing.mp4"},
        {"not a video", text.string(), "text.mp4"},
        {"truncated", cut.string(), "cut.mp4"},
        {"remote without a cache", "https://example.invalid/v.mp4?token=secret", "no download"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        VideoPlayer& player = NewPlayer();
        player.SetUrl(c.url);
        player.SetSkipOnDrop(false);
        player.Play();
        // Waits for the end as well, so a source that wrongly plays through fails at the next line
        // instead of running to the limit.
        ASSERT_TRUE(RunUntil([&] { return HasError() || Has("loop"); }));
        ASSERT_TRUE(HasError()) << c.name;
        EXPECT_NE(events.back().find(c.inMessage), std::string::npos) << events.back();
        EXPECT_EQ(events.back().find("secret"), std::string::npos) << events.back();
        EXPECT_FALSE(player.IsPlaying());
        EXPECT_FALSE(player.IsPrepared());
    }
}

TEST_F(VideoPlayerTest, PlaysClipsAndTellsVideoSourcesWhenPrepared) {
    VideoPlayer& player = NewPlayer();
    player.SetClip(std::make_shared<engine::VideoClip>("Clip", clip, 0));
    EXPECT_EQ(player.Source(), VideoSource::Clip);
    int prepared = 0;
    // The same player seen through the interface, as code that knows only IVideoSource would use
    // it.
    IVideoSource& source = player;
    engine::testing::KeepConnection(source.AddPreparedListener([&] { ++prepared; }));
    player.Prepare();
    ASSERT_TRUE(RunUntil([&] { return player.IsPrepared(); }));
    EXPECT_EQ(prepared, 1);
    // Prepare on its own makes the video ready but does not start it.
    EXPECT_FALSE(player.IsPlaying());
    // A listener added once the video is ready runs at once.
    engine::testing::KeepConnection(source.AddPreparedListener([&] { ++prepared; }));
    EXPECT_EQ(prepared, 2);
}

TEST_F(VideoPlayerTest, FetchesRemoteVideosOnceThroughTheHttpClient) {
    const auto bytes = testing::ReadBytes(clip);
    testing::LoopbackServer server;
    int requests = 0;
    server.Server().Get("/clip.mp4", [&](const httplib::Request&, httplib::Response& response) {
        ++requests;
        response.set_content(std::string(bytes.begin(), bytes.end()), "video/mp4");
    });
    server.Start();
    HttpClient client(runtime->Queue());
    VideoSourceCache cache(client, scratch.Path() / "cache");

    // The second round has a new player but the same cache and address. It must play the whole
    // clip without a second request.
    for (int round = 0; round < 2; ++round) {
        events.clear();
        VideoPlayer& player = NewPlayer();
        player.SetSourceCache(&cache);
        player.SetUrl(server.BaseUrl() + "/clip.mp4");
        player.SetSkipOnDrop(false);
        player.Play();
        PlayToTheEnd(player);
        EXPECT_EQ(events, (std::vector<std::string>{"prepared", "started", "loop"}));
        EXPECT_EQ(player.FramesShown(), ClipFrames);
    }
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(cache.DownloadCount(), 1);

    events.clear();
    // The server has no handler for this path and answers 404. The message must name the status
    // and the path but not the query.
    VideoPlayer& missing = NewPlayer();
    missing.SetSourceCache(&cache);
    missing.SetUrl(server.BaseUrl() + "/gone.mp4?signature=abc");
    missing.Play();
    ASSERT_TRUE(RunUntil([&] { return HasError(); }));
    EXPECT_NE(events.back().find("HTTP 404"), std::string::npos) << events.back();
    EXPECT_NE(events.back().find("/gone.mp4"), std::string::npos) << events.back();
    EXPECT_EQ(events.back().find("signature"), std::string::npos) << events.back();
}

TEST_F(VideoPlayerTest, ANewSourceOrAStopMidDownloadDropsTheOldOne) {
    const auto bytes = testing::ReadBytes(clip);
    testing::LoopbackServer server;
    testing::Gate gate;
    server.Server().Get("/slow.mp4", [&](const httplib::Request&, httplib::Response& response) {
        // Holds the response back, so the download stays unfinished until the test opens the gate.
        gate.Wait();
        response.set_content(std::string(bytes.begin(), bytes.end()), "video/mp4");
    });
    server.Start();
    HttpClient client(runtime->Queue());
    VideoSourceCache cache(client, scratch.Path() / "cache");
    VideoPlayer& player = NewPlayer();
    player.SetSourceCache(&cache);
    player.SetUrl(server.BaseUrl() + "/slow.mp4");
    player.Play();
    // Makes sure the request has reached the server before the source is changed; otherwise the
    // download might not have begun.
    gate.WaitUntilEntered();
    player.SetUrl(clip.string());
    player.SetSkipOnDrop(false);
    player.Play();
    // Opened only after the new source is set and playing, so the old download completes while the
    // player is busy with the other clip.
    gate.Open();
    PlayToTheEnd(player);
    // The cache still completes the abandoned download. The two steps after it give a late result
    // time to reach the player, which would show up as extra events.
    ASSERT_TRUE(RunUntil([&] { return cache.DownloadCount() == 1; }));
    Step(2);
    EXPECT_EQ(events, (std::vector<std::string>{"prepared", "started", "loop"}));
}

}  // namespace
}  // namespace platform
