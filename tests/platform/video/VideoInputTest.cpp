/*
 * Records from two kinds of render input, a material and a scene camera, through a real
 * Mp4Recorder and checks what reached the file. A test builds the recorder, puts an input on it
 * and steps simulated game frames, each of which adds a picture to the recording. Where pixels
 * matter, Finish closes the file and decodes it again. With asynchronous read-back a picture
 * arrives one game frame late, and the expected frame counts rest on that.
 */
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Texture2D.h"
#include "platform/video/CameraInput.h"
#include "platform/video/MaterialTextureRenderInput.h"
#include "platform/video/Mp4Recorder.h"
#include "platform/video/RealtimeClock.h"
#include "platform/video/VideoDecoder.h"
#include "tests/engine/render/GpuTestSupport.h"
#include "tests/platform/video/VideoTestSupport.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using testing::MeanColor;
using testing::Near;

// The sample blocks in the tests are placed for this size, where the upper and lower halves meet
// at row 24.
constexpr int Width = 32;
constexpr int Height = 48;

// A camera-background material showing a picture whose upper half differs from its lower half,
// as a camera feed would.
std::shared_ptr<engine::Material> FeedMaterial(engine::Rgba8 top, engine::Rgba8 bottom) {
    engine::Image picture(8, 8, engine::PixelFormat::RGBA8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Rows count from the bottom, so y 0 to 3 take the bottom colour and y 4 to 7 the top
            // one.
            picture.SetPixel(x, y, y < 4 ? bottom : top);
        }
    }
    auto texture = engine::Texture2D::FromImage(picture);
    // Point sampling keeps the edge between the halves sharp when the 8 x 8 picture is stretched
    // over the frame.
    texture->SetFilterMode(engine::FilterMode::Point);
    auto material = engine::Material::Create("Camera/Background");
    material->SetMainTexture(texture);
    return material;
}

class VideoInputTest : public engine::testing::GpuTest {
protected:
    testing::ScratchFolder scratch;

    // Every recorder of a test writes the same input.mp4, so one recording has to be finished and
    // decoded before the next recorder is made.
    std::unique_ptr<Mp4Recorder> NewRecorder() {
        MediaRecorderSettings settings;
        settings.Width = Width;
        settings.Height = Height;
        // Room for every frame of a test, however slowly the worker gets to run.
        Mp4RecorderOptions options;
        options.QueueCapacity = 64;
        return std::make_unique<Mp4Recorder>(settings, scratch.Path() / "input.mp4", options);
    }

    // Finishes and decodes every frame.
    std::vector<VideoFrame> Finish(Mp4Recorder& recorder) {
        auto task = recorder.FinishWriting();
        // The runtime has to be stepped for the task to complete; only then is there a path to
        // open.
        const std::string path = testing::Await(*runtime, task);
        auto decoder = VideoDecoder::OpenFile(path);
        std::vector<VideoFrame> frames;
        VideoFrame frame;
        while (decoder->ReadFrame(frame)) {
            frames.push_back(frame);
        }
        return frames;
    }
};

TEST_F(VideoInputTest, TheMaterialInputRecordsTheFeedEveryFrameOnBothReadbackPaths) {
    const engine::Rgba8 sky{40, 120, 220, 255};
    const engine::Rgba8 floor{200, 160, 40, 255};
    for (const bool asynchronous : {true, false}) {
        SCOPED_TRACE(asynchronous ? "asynchronous read-back" : "synchronous read-back");
        auto recorder = NewRecorder();
        RealtimeClock clock;
        MaterialTextureRenderInput input(*recorder, clock, FeedMaterial(sky, floor), asynchronous);
        EXPECT_EQ(input.AsynchronousReadback(), asynchronous);
        Step(10);
        // An asynchronous read-back of the last frame is still on its way: it is dropped.
        input.Stop();
        // Further frames give a late read-back the chance to turn up; the count below shows that
        // nothing is committed after Stop.
        Step(3);
        // Ten steps commit ten frames when read-back is synchronous. Otherwise the tenth is still
        // pending at Stop, which leaves nine, spanning 8/60 s from first to last.
        const std::int64_t expected = asynchronous ? 9 : 10;
        EXPECT_EQ(recorder->CommittedFrameCount(), expected);
        const auto frames = Finish(*recorder);
        ASSERT_EQ(static_cast<std::int64_t>(frames.size()), expected);
        for (const VideoFrame& frame : frames) {
            // This block covers rows 30 to 41 and the next one rows 6 to 17, both well away from
            // row 24, where encoding can blend the two colours.
            EXPECT_TRUE(Near(MeanColor(frame.Pixels, 4, 30, 24, 12), sky));
            EXPECT_TRUE(Near(MeanColor(frame.Pixels, 4, 6, 24, 12), floor));
        }
        // One frame a game frame, 1/60 s apart on the simulated real clock.
        EXPECT_NEAR(frames.back().Time - frames.front().Time, (expected - 1) / 60.0, 0.002);
        input.Dispose();
        EXPECT_EQ(input.FrameBuffer(), nullptr);
    }
}

TEST_F(VideoInputTest, AStopDropsEveryReadbackStillPending) {
    auto recorder = NewRecorder();
    RealtimeClock clock;
    MaterialTextureRenderInput input(*recorder, clock,
                                     FeedMaterial({255, 0, 0, 255}, {0, 0, 255, 255}), true);
    Step(1);  // one read-back requested at the end of this frame, completed in the next
    input.Stop();
    Step(3);
    // The frame was drawn, so it counts as rendered although its pixels never reached the
    // recorder.
    EXPECT_EQ(input.FramesRendered(), 1);
    EXPECT_EQ(recorder->CommittedFrameCount(), 0);
}

TEST_F(VideoInputTest, TheCameraInputRecordsTheCameraAndGivesItsTargetBack) {
    auto camera = MakeOrthographicCamera(engine::Color(0.1f, 0.1f, 0.1f, 1));
    MakeSprite(SolidSprite({250, 250, 20, 255}, 4), {0, 0, 0});
    auto recorder = NewRecorder();
    RealtimeClock clock;
    {
        // The inner block ends the input's life before the recording is finished and decoded.
        CameraInput input(*recorder, clock, {camera.Get()}, true);
        Step(6);
        // Between frames the camera must be left without a target, or it would no longer draw to
        // the screen.
        EXPECT_EQ(camera->TargetTexture(), nullptr);
        // The screen still shows the camera's picture.
        EXPECT_TRUE(engine::testing::SameColor(engine::testing::ScreenPixel(50, 50),
                                               {250, 250, 20, 255}));
        input.Stop();
    }
    const auto frames = Finish(*recorder);
    // Six steps with asynchronous read-back give five frames.
    ASSERT_EQ(frames.size(), 5u);
    // The 4-unit sprite fills 0.4 of the camera's 10-unit height, centred.
    EXPECT_TRUE(Near(frames[2].Pixels.GetPixel(Width / 2, Height / 2), {250, 250, 20, 255}));
    // The sprite covers about 19 x 19 pixels around the centre, so this corner shows the
    // background: 0.1 * 255 = 25.5, or 26 when rounded.
    EXPECT_TRUE(Near(frames[2].Pixels.GetPixel(2, 2), {26, 26, 26, 255}));
}

TEST_F(VideoInputTest, ACameraDestroyedWhileRecordingIsSkipped) {
    auto camera = MakeOrthographicCamera();
    auto recorder = NewRecorder();
    RealtimeClock clock;
    CameraInput input(*recorder, clock, {camera.Get()}, false);
    Step(2);
    engine::Object::DestroyImmediate(&camera->GetGameObject());
    // These two steps still commit a frame each, which with the two before makes 4: the lost
    // camera is left out, not the frame.
    Step(2);
    EXPECT_TRUE(input.CanRecord());
    EXPECT_EQ(recorder->CommittedFrameCount(), 4);
    // A camera may vanish during a recording, but a null one or an empty list is refused at
    // construction.
    EXPECT_THROW(CameraInput(*recorder, clock, {nullptr}), std::invalid_argument);
    EXPECT_THROW(CameraInput(*recorder, clock, {}), std::invalid_argument);
}

}  // namespace
}  // namespace platform
