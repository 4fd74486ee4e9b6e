// The video pieces' places in the running module: the recorder app-wide on the composition's
// encoder and movie player (or the caller's), the photosphere's recorder in "Creation", and the
// video view with the platform's player in both AR scenes.

#include "engine/scene/GameObject.h"
#include "module/core/TrelkUtils.h"
#include "module/core/WiringSlots.h"
#include "module/media/MediaInstaller.h"
#include "module/media/PhotosphereVideoRecorder.h"
#include "module/media/VideoPlayerInstaller.h"
#include "module/media/VideoPlayerManager.h"
#include "module/media/VideoRecorder.h"
#include "module/scenes/VideoAdapter.h"
#include "platform/video/DesktopMoviePlayer.h"
#include "platform/video/IVideoPlayer.h"
#include "platform/video/Mp4RecorderFactory.h"
#include "tests/module/core/CoreRuntime.h"

#include <gtest/gtest.h>

namespace trelk::testing {
namespace {

class VideoWiringTest : public CoreRuntimeTest {
protected:
    void SetUp() override {
        CoreRuntimeTest::SetUp();
        ClearWiring();
        UseMedia();
        UseVideoAdapter();
    }
    void TearDown() override {
        CoreRuntimeTest::TearDown();
        ClearWiring();
    }
};

TEST_F(VideoWiringTest, TheRecorderIsAppWideOnTheCompositionsEncoderAndMoviePlayer) {
    StartModule();
    engine::DiContext& app = module->AppContext();
    EXPECT_NE(app.TryResolve<VideoRecorder>(), nullptr);
    auto* encoders = dynamic_cast<platform::Mp4RecorderFactory*>(
        app.TryResolve<platform::IMediaRecorderFactory>());
    ASSERT_NE(encoders, nullptr);
    // Recordings go to the temporary cache the module was given.
    EXPECT_EQ(encoders->Folder(), options.TemporaryCacheFolder / "Videos");
    EXPECT_NE(dynamic_cast<platform::DesktopMoviePlayer*>(app.TryResolve<platform::IMoviePlayer>()),
              nullptr);
}

TEST_F(VideoWiringTest, VideoServicesTheCallerBringsAreTheOnesBound) {
    platform::Mp4RecorderFactory own(folder / "own");
    options.Video.Recorders = &own;
    StartModule();
    EXPECT_EQ(module->AppContext().TryResolve<platform::IMediaRecorderFactory>(), &own);
    EXPECT_EQ(module->AppContext().TryResolve<platform::IMoviePlayer>(), nullptr);
    EndModule();  // before the factory it stands on
}

TEST_F(VideoWiringTest, CreationHasThePhotosphereRecorderAndBothArScenesTheVideoView) {
    Runtime();
    UseVideoPlayback(*module);
    StartModule();
    Send("CreateSpray");
    ASSERT_EQ(ActiveScene(), "Creation");
    engine::DiContext* scene = module->SceneContext();
    ASSERT_NE(scene, nullptr);
    EXPECT_NE(scene->TryResolve<PhotosphereVideoRecorder>(), nullptr);
    VideoPlayerManager* view = scene->TryResolve<VideoPlayerManager>();
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view->VideoPlayer(), nullptr) << "the view's player is the platform's, made by name";
    EXPECT_FALSE(view->GetGameObject().ActiveSelf()) << "hidden until a video is played";

    Send("LiveViewSpray", "trelk-7");
    ASSERT_EQ(ActiveScene(), "Discovery");
    scene = module->SceneContext();
    EXPECT_NE(scene->TryResolve<VideoPlayerManager>(), nullptr);
    EXPECT_EQ(scene->TryResolve<PhotosphereVideoRecorder>(), nullptr);
}

}  // namespace
}  // namespace trelk::testing
