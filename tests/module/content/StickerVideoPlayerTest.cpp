/*
 * Checks that a video sticker keeps its surface hidden until its player has prepared the video. A
 * helper builds the sticker as a small object tree and switches it on last; the test then prepares
 * one player with a real clip and one with a missing file. The runtime must exist before the
 * objects are made, and stepping it brings the results.
 */
#include "engine/scene/GameObject.h"
#include "engine/scene/Runtime.h"
#include "module/content/StickerVideoPlayer.h"
#include "platform/video/VideoPlayer.h"
#include "tests/platform/video/VideoTestSupport.h"
#include "tests/support/KeepConnection.h"

#include <gtest/gtest.h>

#include <vector>

namespace trelk {
namespace {

// A template object as the pack describes one: the root with StickerVideoPlayer, a video surface
// and a child that plays the video.
struct VideoSticker {
    engine::Handle<engine::GameObject> root;
    engine::Handle<engine::GameObject> surface;
    platform::VideoPlayer* player = nullptr;
    StickerVideoPlayer* sticker = nullptr;
};

VideoSticker MakeSticker(const std::string& url) {
    VideoSticker made;
    made.root = engine::GameObject::Create("VideoSticker");
    // Kept inactive while it is put together, so the player, its address and the surface are in
    // place when the sticker becomes active.
    made.root->SetActive(false);
    made.surface = engine::GameObject::Create("Surface", *made.root);
    auto playerObject = engine::GameObject::Create("Player", *made.root);
    made.player = playerObject->AddComponent<platform::VideoPlayer>().Get();
    made.player->SetUrl(url);
    made.sticker = made.root->AddComponent<StickerVideoPlayer>().Get();
    made.sticker->SetVideoRenderer(made.surface.Get());
    made.root->SetActive(true);
    return made;
}

TEST(StickerVideoPlayerTest, ShowsTheSurfaceOnlyOnceTheVideoIsPrepared) {
    engine::testing::Runtime runtime;
    platform::testing::ScratchFolder scratch;
    const auto clip = platform::testing::RecordPatternClip(scratch.Path() / "c.mp4", 32, 32, 3);

    VideoSticker playable = MakeSticker(clip.string());
    VideoSticker broken = MakeSticker((scratch.Path() / "missing.mp4").string());
    // The sticker was not given this player: it found the one on the child object by itself.
    ASSERT_EQ(playable.sticker->VideoPlayer(), playable.player);
    EXPECT_FALSE(playable.surface->ActiveSelf());
    EXPECT_FALSE(broken.surface->ActiveSelf());

    playable.player->Prepare();
    broken.player->Prepare();
    bool failed = false;
    engine::testing::KeepConnection(
        broken.player->ErrorReceived().Subscribe([&](const std::string&) { failed = true; }));
    // Waits for both outcomes; without the error, a hidden surface could just mean that the second
    // video was still loading.
    ASSERT_TRUE(
        runtime.RunUntil([&] { return playable.player->IsPrepared() && failed; }, 50'000'000));
    EXPECT_TRUE(playable.surface->ActiveSelf());
    // A video that never becomes ready keeps its surface hidden.
    EXPECT_FALSE(broken.surface->ActiveSelf());
}

}  // namespace
}  // namespace trelk
