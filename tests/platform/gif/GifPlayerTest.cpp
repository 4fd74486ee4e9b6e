// The GIF player on the real decode thread, GL textures on headless Mesa, and downloads from a
// loopback server.

#include "platform/gif/GifDecodeQueue.h"
#include "platform/gif/GifPlayer.h"
#include "platform/gif/GifPlayers.h"
#include "platform/http/HttpClient.h"
#include "tests/engine/render/GpuTestSupport.h"
#include "tests/platform/gif/GifTestSupport.h"
#include "tests/platform/http/LoopbackServer.h"
#include "tests/support/KeepConnection.h"

#include "engine/base/Time.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/UiObjects.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using testing::ColourOfFrame;

// Gives the player tests a running engine and a record of what players report. The vectors are
// shared by all the players a test creates, so a test with several players or cases either clears
// them or counts on from the earlier entries.
class GifPlayerTest : public engine::testing::GpuTest {
protected:
    struct Shown {
        int Index;
        double Time;
    };

    // Puts a RawImage and a GifPlayer on one object, which lets a test compare the image's texture
    // with the player's. Listening starts before the player is handed out, so no event of a later
    // load is missed.
    GifPlayer& NewPlayer() {
        auto object = engine::GameObject::Create("Gif");
        objects.push_back(object);
        object->AddComponent<engine::RawImage>();
        GifPlayer& player = *object->AddComponent<GifPlayer>();
        Listen(player);
        return player;
    }

    // Takes the interface, so it also serves players that GifPlayers creates. The handlers write
    // into this fixture, and KeepConnection holds on to the subscriptions that would otherwise be
    // dropped here.
    void Listen(IGifPlayer& player) {
        engine::testing::KeepConnection(player.FirstFrameDecoded().Subscribe(
            [this](int w, int h) { firstFrames.emplace_back(w, h); }));
        engine::testing::KeepConnection(player.ErrorReceived().Subscribe(
            [this](const std::string& message) { errors.push_back(message); }));
    }

    // One frame, once the player's next frame is decoded: the test never outruns the decoder, so
    // what it sees of timing is the player's own.
    void Step(const GifPlayer& player) {
        // Waits without stepping the runtime, so no game time passes while the decode thread is
        // working.
        while (!player.IsNextFrameAvailable()) {
            std::this_thread::yield();
        }
        runtime->Step();
    }

    // Steps until `done`, noting each frame the player shows and the game time it came.
    bool Watch(GifPlayer& player, const std::function<bool()>& done, int maxFrames = 50'000'000) {
        // The condition is tested before each step, so one that already holds costs no frame. It
        // is tested once more after the loop because the last step may have met it.
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) {
                return true;
            }
            Step(player);
            // The player's running total is compared with the number of entries recorded, so a
            // step that shows nothing new adds nothing. This works only if `shown` starts empty
            // for each player: with 4 old entries, a new player's first four frames would go
            // unrecorded.
            if (player.FramesShown() > static_cast<std::int64_t>(shown.size())) {
                shown.push_back({player.FrameIndex(), engine::Time::GetTime()});
            }
        }
        return done();
    }

    // Needs a player that already has a texture. For a 6 x 4 picture it reads pixel (3, 2).
    engine::Rgba8 CentreOf(const IGifPlayer& player) {
        return player.Texture()->GetPixel(player.Texture()->Width() / 2,
                                          player.Texture()->Height() / 2);
    }

    std::vector<engine::Handle<engine::GameObject>> objects;
    std::vector<std::pair<int, int>> firstFrames;
    std::vector<std::string> errors;
    std::vector<Shown> shown;
};

TEST_F(GifPlayerTest, EachFrameStaysForItsDelayInGameTimeAndTheAnimationLoops) {
    const int delays[] = {10, 30, 20};
    std::vector<GifEncodeFrame> frames;
    for (int i = 0; i < 3; ++i) {
        frames.push_back(testing::SolidFrame(6, 4, ColourOfFrame(i), delays[i]));
    }
    GifPlayer& player = NewPlayer();
    player.LoadBytes(EncodeGif(6, 4, frames), "three.gif");
    // Seven frames are two full passes of three and the start of a third, so the step from the
    // last frame back to the first is seen twice.
    ASSERT_TRUE(Watch(player, [&] { return shown.size() >= 7; }));

    EXPECT_EQ(firstFrames, (std::vector<std::pair<int, int>>{{6, 4}})) << "reported once";
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(player.IsPlaying());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].Index, static_cast<int>(i % 3)) << i;
    }
    const double frame = runtime->Delta();
    for (std::size_t i = 1; i < shown.size(); ++i) {
        // The time between two entries belongs to the frame being left, so the delay is looked up
        // by the earlier entry. Frame 1, with a delay of 30 hundredths, must stay for 0.3 s before
        // frame 2 appears.
        const double delay = delays[shown[i - 1].Index] / 100.0;
        // A frame can change only on a game frame, so the change may be off by up to one of them.
        // The small extra term absorbs rounding.
        EXPECT_NEAR(shown[i].Time - shown[i - 1].Time, delay, frame + 1e-6) << i;
    }
    // The shown frame is in the texture and the image shows that texture.
    EXPECT_EQ(CentreOf(player), ColourOfFrame(shown.back().Index));
    EXPECT_EQ(player.GetComponent<engine::RawImage>()->GetTexture(), player.Texture());
}

TEST_F(GifPlayerTest, PlaysThePassesItsFileAsksForWhetherFramesAreHeldOrDecodedAsTheyPlay) {
    struct Case {
        std::optional<int> loopCount;
        bool memoryOptimised;
        int passes;
    };
    // The loop count is the number of repeats after the first pass: 2 gives 3 passes, and a file
    // without a count plays once. Both ways of holding frames must give the same result.
    const Case cases[] = {
        {std::nullopt, true, 1}, {2, true, 3}, {std::nullopt, false, 1}, {2, false, 3}};
    for (const Case& c : cases) {
        // The leading :: is needed because inside this namespace plain `testing` finds the
        // project's own test helpers and not gtest. A missing count is printed as -1.
        SCOPED_TRACE(::testing::Message() << "loops " << c.loopCount.value_or(-1) << ", optimised "
                                          << c.memoryOptimised);
        // Each case has a new player whose total starts from zero, so entries of the previous case
        // would stop Watch from recording.
        shown.clear();
        std::vector<GifEncodeFrame> frames;
        for (int i = 0; i < 4; ++i) {
            frames.push_back(testing::SolidFrame(4, 4, ColourOfFrame(i), 5));
        }
        GifPlayer& player = NewPlayer();
        // The settings are given before the load, so they are in place when decoding begins.
        player.SetDecodeSettings({.MemoryOptimised = c.memoryOptimised});
        player.LoadBytes(EncodeGif(4, 4, frames, {.LoopCount = c.loopCount}), "four.gif");
        // Requiring a shown frame keeps a player that has not started yet from being taken for one
        // that has finished.
        ASSERT_TRUE(Watch(player, [&] { return !shown.empty() && !player.IsPlaying(); }));
        // With 4 frames, one pass shows 4 and three passes show 12.
        EXPECT_EQ(player.FramesShown(), 4 * c.passes);
        EXPECT_EQ(player.FrameIndex(), 3) << "the last frame stays";
        EXPECT_EQ(CentreOf(player), ColourOfFrame(3));
    }
}

TEST_F(GifPlayerTest, AFrameLimitShortensEveryPass) {
    GifPlayer& player = NewPlayer();
    // Only the first two of the five frames play, so six shown frames must read 0, 1, 0, 1, 0, 1:
    // three shortened passes.
    player.SetDecodeSettings({.FrameLimit = 2});
    player.LoadBytes(testing::ColourCycleGif(4, 4, 5, 5), "five.gif");
    ASSERT_TRUE(Watch(player, [&] { return shown.size() >= 6; }));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].Index, static_cast<int>(i % 2)) << i;
    }
}

TEST_F(GifPlayerTest, BadSourcesRaiseTheErrorAndShowNothing) {
    const testing::ScratchFolder scratch;
    const std::vector<std::uint8_t> good = testing::ColourCycleGif(8, 8, 3);
    testing::WriteBytes(scratch.Path() / "text.gif", {'h', 'e', 'l', 'l', 'o'});
    std::vector<GifEncodeFrame> plain;
    plain.push_back(testing::SolidFrame(2048, 2048, testing::Red));
    const std::vector<std::uint8_t> bomb =
        testing::RepeatFirstFrame(EncodeGif(2048, 2048, plain), 40);

    // The load functions capture the test's locals by reference. These, the scratch folder
    // included, have to live until the error arrives, which is some frames after the call.
    struct Case {
        const char* name;
        std::function<void(GifPlayer&)> load;
        const char* cause;  // in the message
    };
    const Case cases[] = {
        {"not a GIF",
         [&](GifPlayer& p) { p.LoadUrl("file://" + (scratch.Path() / "text.gif").string()); },
         "text.gif"},
        {"missing file", [&](GifPlayer& p) { p.LoadUrl((scratch.Path() / "gone.gif").string()); },
         "gone.gif"},
        {"truncated",
         [&](GifPlayer& p) {
             p.LoadBytes({good.begin(), good.begin() + 40}, "cut.gif");
         },
         "truncated"},
        {"LZW bomb", [&](GifPlayer& p) { p.LoadBytes(bomb, "bomb.gif"); }, "bomb.gif"},
        {"no address", [&](GifPlayer& p) { p.LoadUrl(""); }, "address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        firstFrames.clear();
        // Each case gets a fresh player while the vectors are emptied, so the single error
        // expected below also shows that players from earlier cases do not report again.
        GifPlayer& player = NewPlayer();
        c.load(player);
        EXPECT_TRUE(errors.empty()) << "raised from Update, never inside the call";
        ASSERT_TRUE(runtime->RunUntil([&] { return !errors.empty(); }, 50'000'000));
        EXPECT_NE(errors[0].find(c.cause), std::string::npos) << errors[0];
        EXPECT_TRUE(player.HasFailed());
        EXPECT_FALSE(player.IsPlaying());
        EXPECT_EQ(player.Texture(), nullptr);
        EXPECT_EQ(player.GetComponent<engine::RawImage>()->GetTexture(), nullptr);
        // A few more frames give a repeated error or a late first frame the chance to appear
        // before the counts are checked.
        runtime->RunFrames(3);
        EXPECT_TRUE(firstFrames.empty());
        EXPECT_EQ(errors.size(), 1u);
    }
}

TEST_F(GifPlayerTest, DownloadsThroughTheHttpClientAndNamesTheAddressWithoutItsQuery) {
    const std::vector<std::uint8_t> gif = testing::ColourCycleGif(10, 6, 2);
    testing::LoopbackServer server;
    // The handler uses the GIF bytes by reference when a request comes in. They are declared
    // before the server and so outlive it.
    server.Server().Get("/sticker.gif", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(gif.begin(), gif.end()), "image/gif");
    });
    server.Start();
    HttpClient client(runtime->Queue());

    GifPlayer& player = NewPlayer();
    player.SetHttpClient(&client);
    player.LoadUrl(server.BaseUrl() + "/sticker.gif");
    // Stopping on an error as well ends the wait when a download fails, and the size check that
    // follows then reports it.
    ASSERT_TRUE(
        runtime->RunUntil([&] { return !firstFrames.empty() || !errors.empty(); }, 50'000'000));
    EXPECT_EQ(firstFrames, (std::vector<std::pair<int, int>>{{10, 6}}));

    GifPlayer& missing = NewPlayer();
    missing.SetHttpClient(&client);
    // The address has a query so that the message can be checked for both halves of the rule: the
    // path has to appear in it and the query's value must not.
    missing.LoadUrl(server.BaseUrl() + "/gone.gif?api_key=secret");
    ASSERT_TRUE(runtime->RunUntil([&] { return !errors.empty(); }, 50'000'000));
    EXPECT_NE(errors[0].find("HTTP 404"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("/gone.gif"), std::string::npos) << errors[0];
    EXPECT_EQ(errors[0].find("secret"), std::string::npos) << errors[0];

    GifPlayer& offline = NewPlayer();
    offline.LoadUrl(server.BaseUrl() + "/sticker.gif");
    // This player was given no client, so it fails by itself. The 404 is still in `errors`, which
    // makes this the second entry.
    ASSERT_TRUE(runtime->RunUntil([&] { return errors.size() == 2; }, 50'000'000));
    EXPECT_NE(errors[1].find("no HTTP client"), std::string::npos) << errors[1];
}

TEST_F(GifPlayerTest, NamedPlayersAreClearedOneByOne) {
    GifPlayers players;
    const testing::ScratchFolder scratch;
    testing::WriteBytes(scratch.Path() / "a.gif", testing::ColourCycleGif(4, 4, 3, 5));
    auto canvas = engine::CreateCanvas("Canvas");
    objects.push_back(engine::Handle<engine::GameObject>(&canvas->GetGameObject()));
    std::vector<engine::RawImage*> images;
    for (const char* name : {"Item - a", "Item - b"}) {
        images.push_back(engine::CreateUiObject(name, canvas->GetGameObject())
                             ->AddComponent<engine::RawImage>()
                             .Get());
        // Listening after Play is early enough, since a player raises its events from later
        // updates and not inside the loading call. Both names play the same file, yet each has its
        // own player.
        Listen(players.Play((scratch.Path() / "a.gif").string(), *images.back(), name, {}));
    }
    ASSERT_TRUE(runtime->RunUntil([&] { return firstFrames.size() == 2; }, 50'000'000));
    EXPECT_EQ(players.Count(), 2);
    // The decode queue is shared beyond this test, so the count is kept as a baseline and only its
    // change is checked.
    const int streams = GifDecodeQueue::Shared().StreamCount();

    EXPECT_TRUE(players.Clear("Item - a"));
    EXPECT_FALSE(players.Clear("Item - a")) << "cleared already";
    EXPECT_FALSE(players.Clear("Item - c"));
    EXPECT_EQ(players.Find("Item - a"), nullptr);
    EXPECT_EQ(images[0]->GetTexture(), nullptr) << "the cleared preview shows nothing";
    EXPECT_EQ(GifDecodeQueue::Shared().StreamCount(), streams - 1) << "and decodes nothing";
    // Find returns the interface, and the cast reaches the count of shown frames on the concrete
    // player.
    auto* other = dynamic_cast<GifPlayer*>(players.Find("Item - b"));
    ASSERT_NE(other, nullptr);
    const std::int64_t before = other->FramesShown();
    // The total must rise by at least three, which is a whole pass of this file, so a frame
    // already on its way when the other player was cleared is not enough.
    ASSERT_TRUE(runtime->RunUntil([&] { return other->FramesShown() > before + 2; }, 50'000'000))
        << "the other player goes on";
    EXPECT_NE(images[1]->GetTexture(), nullptr);

    // Playing under a taken name replaces that player's source; a destroyed one leaves the names.
    players.Play((scratch.Path() / "a.gif").string(), *images[1], "Item - b", {});
    // One name was cleared and the other reused, so a single player remains.
    EXPECT_EQ(players.Count(), 1);
    // Destroying the image's object, without a call to Clear, must be enough to drop the name. The
    // pointer in `images` is dead from here on.
    engine::Object::DestroyImmediate(
        engine::Handle<engine::GameObject>(&images[1]->GetGameObject()));
    EXPECT_EQ(players.Count(), 0);
}

}  // namespace
}  // namespace platform
