// The module's video recorder and the photosphere's recording on the real parts: the FFmpeg
// recorder writing into a scratch folder, the simulated phone's gallery, the headless GPU, and
// for the photosphere the simulated phone's camera feed of the living room.

#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/di/SignalBus.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Readback.h"
#include "engine/render/Texture2D.h"
#include "module/core/SignalsInstaller.h"
#include "module/core/TrelkSignals.h"
#include "module/media/PhotosphereVideoRecorder.h"
#include "module/media/VideoRecorder.h"
#include "module/networking/TrelkDataManager.h"
#include "platform/ar/ArCameraBackground.h"
#include "platform/ar/ArSession.h"
#include "platform/ar/ArSessionObjects.h"
#include "platform/ar/ArSessionOrigin.h"
#include "platform/ar/simulated/SimulatedArDevice.h"
#include "platform/device/DesktopDevice.h"
#include "platform/video/DesktopMoviePlayer.h"
#include "platform/video/Mp4RecorderFactory.h"
#include "platform/video/VideoDecoder.h"
#include "tests/engine/render/GpuTestSupport.h"
#include "tests/platform/video/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace trelk {
namespace {

namespace fs = std::filesystem;
using platform::testing::MeanColor;
using platform::testing::Near;
using VideoCaptureFinishedSignal = TrelkSignals::VideoCapture::VideoCaptureFinishedSignal;

// A small frame: the tests record a few hundred frames at most.
VideoRecordingSettings SmallSettings(float maxRecordingTime = 10.0f) {
    // Both sides are even; a width of 47 is refused in a test below. The plain recorder tests step
    // at most 30 frames at a time, or 0.5 s, so the default of 10 s never cuts them short.
    VideoRecordingSettings settings;
    settings.maxRecordingTime = maxRecordingTime;
    settings.videoWidth = 48;
    settings.videoHeight = 64;
    return settings;
}

// A camera feed of two colours: the sky above, the floor below.
std::shared_ptr<engine::Material> FeedMaterial(engine::Rgba8 top, engine::Rgba8 bottom) {
    engine::Image picture(4, 4, engine::PixelFormat::RGBA8);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Rows count from the bottom: 0 and 1 take the floor's colour, 2 and 3 the sky's.
            // Stretched over a frame 64 high, the border falls at row 32.
            picture.SetPixel(x, y, y < 2 ? bottom : top);
        }
    }
    auto texture = engine::Texture2D::FromImage(picture);
    // Point sampling keeps the border sharp. Smooth filtering would blend the two colours around
    // it when four rows are stretched over the frame.
    texture->SetFilterMode(engine::FilterMode::Point);
    auto material = engine::Material::Create("Camera/Background");
    material->SetMainTexture(texture);
    return material;
}

// Holds one recorder with the encoder, gallery and movie player it uses, and collects the path
// from each finished signal in order. The photosphere's fixture builds on it and shares the same
// recorder.
class VideoRecorderTest : public engine::testing::GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        SignalsInstaller::Install(bus);
        // Room for every frame of a test, however slowly the encoder's worker gets to run.
        platform::Mp4RecorderOptions roomy;
        // The longest recording below is about 10 s, or 600 frames at 60 a second, so the queue
        // has room for all of them even if the worker takes none meanwhile.
        roomy.QueueCapacity = 1024;
        encoders = std::make_unique<platform::Mp4RecorderFactory>(scratch.Path() / "cache", roomy);
        device = std::make_unique<platform::DesktopDevice>(scratch.Path() / "phone");
        recorder =
            std::make_unique<VideoRecorder>(bus, encoders.get(), &device->Gallery(), &movies);
        recorder->SetSettings(SmallSettings());
        // The list keeps the order of arrival, so its size tells how many videos were finished and
        // a test can tell the first from the second.
        finished = bus.Subscribe<VideoCaptureFinishedSignal>(
            [this](const VideoCaptureFinishedSignal& signal) {
                finishedPaths.push_back(signal.VideoCapturedPath);
            });
    }
    void TearDown() override {
        // The recorder uses the device's gallery through a pointer, so it has to go before the
        // device does.
        recorder.reset();
        device.reset();
        GpuTest::TearDown();
    }

    VideoRecordingResult Stop(bool save, bool play) {
        // The stop ends only when the file is finished, which takes frames of the runtime; the
        // task is kept in a local while Await drives them. A test that needs the state in between
        // calls StopRecordingAsync itself.
        auto task = recorder->StopRecordingAsync(save, play);
        return platform::testing::Await(*runtime, task);
    }
    bool RunUntil(const std::function<bool()>& done) { return runtime->RunUntil(done, 50'000'000); }

    [[nodiscard]] std::vector<fs::path> Album(const std::string& album) const {
        return device->Gallery().AlbumFiles(album);
    }

    // The cache and the phone's storage lie inside this folder, so it is declared first and
    // destroyed after everything that writes there.
    platform::testing::ScratchFolder scratch;
    engine::SignalBus bus;
    std::unique_ptr<platform::Mp4RecorderFactory> encoders;
    std::unique_ptr<platform::DesktopDevice> device;
    // The recorder gets a pointer to this player, and declaring it earlier makes it outlive the
    // recorder.
    platform::DesktopMoviePlayer movies;
    std::unique_ptr<VideoRecorder> recorder;
    engine::Connection finished;
    std::vector<std::string> finishedPaths;
};

TEST_F(VideoRecorderTest, RecordsAMaterialIntoAnMp4OfTheSettingsSizeAndSignalsItsPath) {
    recorder->StartRecording(FeedMaterial({40, 120, 220, 255}, {200, 160, 40, 255}));
    ASSERT_TRUE(recorder->IsRecording());
    Step(30);
    const VideoRecordingResult result = Stop(false, false);

    ASSERT_TRUE(result.Recorded) << result.Error;
    // Comparing the whole list also proves that the signal came exactly once.
    EXPECT_EQ(finishedPaths, std::vector<std::string>{result.Path});
    EXPECT_EQ(recorder->VideoRecordedPath(), result.Path);
    EXPECT_TRUE(recorder->IsIdle());
    // Shooting time follows the engine's clock: 30 frames at 60 a second are 0.5 s.
    EXPECT_NEAR(recorder->ShootingTime(), 30 / 60.0, 1e-3);
    auto decoder = platform::VideoDecoder::OpenFile(result.Path);
    EXPECT_EQ(decoder->Info().Width, 48);
    EXPECT_EQ(decoder->Info().Height, 64);
    // Thirty frames were stepped; one missing from the file is tolerated.
    EXPECT_GE(decoder->Info().FrameCount, 29);
    platform::VideoFrame frame;
    ASSERT_TRUE(decoder->ReadFrame(frame));
    // Rows 40 to 55 lie in the upper half, above the border at 32, and rows 8 to 23 of the next
    // check in the lower. Together they show that the picture is not upside down.
    EXPECT_TRUE(Near(MeanColor(frame.Pixels, 8, 40, 32, 16), {40, 120, 220, 255}));
    EXPECT_TRUE(Near(MeanColor(frame.Pixels, 8, 8, 32, 16), {200, 160, 40, 255}));
    // Neither saved nor played when not asked.
    EXPECT_TRUE(Album(std::string(VideoRecorder::GalleryAlbum)).empty());
    EXPECT_TRUE(movies.Played().empty());
}

TEST_F(VideoRecorderTest, SavesIntoTheTrelkAlbumUnderTicksAndPlaysWhenAsked) {
    recorder->StartRecording(FeedMaterial({255, 0, 0, 255}, {0, 0, 255, 255}));
    Step(5);
    const VideoRecordingResult result = Stop(true, true);
    ASSERT_TRUE(result.Recorded) << result.Error;
    EXPECT_TRUE(result.SavedToGallery) << result.Error;
    const auto album = Album("Trelk");
    ASSERT_EQ(album.size(), 1u);
    const std::string name = album[0].filename().string();
    EXPECT_TRUE(album[0].extension().empty()) << name;
    EXPECT_GT(name.size(), 17u) << name;  // ticks of this century have 18 digits
    EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(c); }));
    // Equal bytes mean the gallery got a copy of the finished file, not a second encoding.
    EXPECT_EQ(platform::testing::ReadBytes(album[0]), platform::testing::ReadBytes(result.Path));
    EXPECT_EQ(movies.Played(), std::vector<std::string>{"file://" + result.Path});
}

TEST_F(VideoRecorderTest, AStartWhileRecordingOrFinishingIsRefusedSoOneVideoIsMade) {
    engine::ScopedLogCapture log;
    auto material = FeedMaterial({255, 255, 255, 255}, {0, 0, 0, 255});
    recorder->StartRecording(material);
    Step(3);
    recorder->StartRecording(material);  // a second press while recording
    // The task is kept without being awaited, which leaves the recorder in its finishing state for
    // the calls that follow.
    auto stop = recorder->StopRecordingAsync(false, false);
    EXPECT_TRUE(recorder->IsFinishing());
    recorder->StartRecording(material);     // and while the file is being finished
    recorder->StopRecording(false, false);  // a stop while finishing: ignored
    (void)platform::testing::Await(*runtime, stop);
    // Frames after the end give a wrongly accepted start or stop the chance to produce a second
    // signal.
    Step(2);
    EXPECT_EQ(finishedPaths.size(), 1u);
    EXPECT_TRUE(recorder->IsIdle());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "already running"));
    // Counts the files left in the encoder's folder, where a second recording would show even
    // without a signal. The existence check comes first because directory_iterator throws on a
    // missing folder; zero then simply fails the comparison.
    EXPECT_EQ(fs::exists(scratch.Path() / "cache")
                  ? std::distance(fs::directory_iterator(scratch.Path() / "cache"),
                                  fs::directory_iterator())
                  : 0,
              1);
}

TEST_F(VideoRecorderTest, RefusesToStartWithoutACameraOrMaterialAndIgnoresAStopWhileIdle) {
    engine::ScopedLogCapture log;
    // The casts pick the overload: a null camera here, a null material next. Each has its own
    // error message.
    recorder->StartRecording(static_cast<engine::Camera*>(nullptr));
    recorder->StartRecording(std::shared_ptr<engine::Material>());
    EXPECT_TRUE(recorder->IsIdle());
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error,
                     "[VideoRecorder] You need to pass through a camera to start recording"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "[VideoRecorder] You need to pass through a material to start "
                             "recording"));
    // A stop with nothing running still completes and returns a result with Recorded false, so a
    // caller that awaits it does not hang.
    const VideoRecordingResult result = Stop(true, true);
    EXPECT_FALSE(result.Recorded);
    EXPECT_TRUE(log.Contains("[VideoRecorder] VideoRecording StopRecording"));
    EXPECT_TRUE(finishedPaths.empty());
}

TEST_F(VideoRecorderTest, RecordsWhatTheCameraRendersWhenGivenACamera) {
    auto camera = MakeOrthographicCamera(engine::Color(0.1f, 0.6f, 0.2f, 1));
    recorder->StartRecording(camera.Get());
    EXPECT_EQ(recorder->RecordingCamera(), camera.Get());
    EXPECT_TRUE(recorder->RecordUsingCamera());
    Step(6);
    const VideoRecordingResult result = Stop(false, false);
    ASSERT_TRUE(result.Recorded) << result.Error;
    auto decoder = platform::VideoDecoder::OpenFile(result.Path);
    platform::VideoFrame frame;
    ASSERT_TRUE(decoder->ReadFrame(frame));
    // The camera's clear colour in bytes: 0.1 x 255 is 25.5, rounded to 26, 0.6 x 255 is 153 and
    // 0.2 x 255 is 51. The picture is uniform, so nearly the whole frame is averaged.
    EXPECT_TRUE(Near(MeanColor(frame.Pixels, 8, 8, 32, 48), {26, 153, 51, 255}));
}

TEST_F(VideoRecorderTest, AnEncoderThatCannotStartLeavesTheRecorderIdle) {
    engine::ScopedLogCapture log;
    // A file where the recordings' folder should be.
    platform::testing::WriteBytes(scratch.Path() / "blocked", {1, 2, 3});
    // A file already has the folder's name, so the folder cannot be created and the encoder fails
    // at its start.
    platform::Mp4RecorderFactory blocked(scratch.Path() / "blocked");
    // A second recorder on the same bus: a finished signal from it would also land in
    // finishedPaths, which the last check of this test relies on.
    VideoRecorder broken(bus, &blocked, &device->Gallery(), &movies);
    broken.SetSettings(SmallSettings());
    broken.StartRecording(FeedMaterial({255, 0, 0, 255}, {0, 0, 255, 255}));
    EXPECT_TRUE(broken.IsIdle());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[VideoRecorder] Cannot start recording"));

    // Odd settings are refused at the start, naming the size.
    VideoRecordingSettings odd = SmallSettings();
    // The height stays valid, so the width alone is the cause of the refusal.
    odd.videoWidth = 47;
    recorder->SetSettings(odd);
    recorder->StartRecording(FeedMaterial({255, 0, 0, 255}, {0, 0, 255, 255}));
    EXPECT_TRUE(recorder->IsIdle());
    EXPECT_TRUE(log.Contains("47 x 64"));
    EXPECT_TRUE(finishedPaths.empty());
}

TEST_F(VideoRecorderTest, AFinishThatFailsEndsTheStopWithAnErrorAndNoSignal) {
    engine::ScopedLogCapture log;
    // Stopped in the frame it started: not one frame reached the encoder, so there is no video.
    recorder->StartRecording(FeedMaterial({255, 0, 0, 255}, {0, 0, 255, 255}));
    // Saving and playing are both requested, so the empty album and player below show that a
    // failed recording skips them, not that nobody asked.
    const VideoRecordingResult result = Stop(true, true);
    EXPECT_FALSE(result.Recorded);
    EXPECT_NE(result.Error.find("nothing was recorded"), std::string::npos) << result.Error;
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[VideoRecorder] Recording failed"));
    EXPECT_TRUE(finishedPaths.empty());
    EXPECT_TRUE(Album("Trelk").empty());
    EXPECT_TRUE(movies.Played().empty());
    // The recorder is idle again and records the next time.
    EXPECT_TRUE(recorder->IsIdle());
    recorder->StartRecording(FeedMaterial({255, 0, 0, 255}, {0, 0, 255, 255}));
    Step(2);
    // A failed stop must not leave state behind that blocks or spoils the next recording.
    EXPECT_TRUE(Stop(false, false).Recorded);
}

// --- the photosphere's recording ----------------------------------------------------------------

class PhotosphereVideoRecorderTest : public VideoRecorderTest {
protected:
    void SetUp() override {
        VideoRecorderTest::SetUp();
        // The tests read the video's entry from the active Trelk, so one has to exist before a
        // recording finishes.
        data.GenerateNewTrelk();
    }

    PhotosphereVideoRecorder MakePhotosphere(platform::ArCameraBackground* background,
                                             float maxRecordingTime = 10.0f) {
        // Each service made here shares the fixture's recorder, bus and data. It reacts to the
        // photosphere's signals between Initialize and Dispose, so a test calls both around its
        // use.
        return PhotosphereVideoRecorder(bus, &data, background, *recorder,
                                        SmallSettings(maxRecordingTime));
    }

    // Steps the photosphere's service as the scene's context would (its Tick in Update).
    void StepWith(PhotosphereVideoRecorder& photosphere, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            // The frame runs first and the service's Tick after it, so Tick sees the time and the
            // recorder's state of that same frame.
            runtime->Step();
            photosphere.Tick();
        }
    }
    bool RunUntilFinished(PhotosphereVideoRecorder& photosphere) {
        return runtime->RunUntil(
            [&] {
                // Ticking inside the condition keeps the service running while the runtime waits.
                // Without it, the recording would not get the updates that its time limit needs.
                photosphere.Tick();
                // Any path at all ends the wait, so this suits a test's first recording. With an
                // earlier path in the list, wait for a count instead, as the completion test does.
                return !finishedPaths.empty();
            },
            50'000'000);
    }

    TrelkDataManager data;
};

TEST_F(PhotosphereVideoRecorderTest, ALongPhotosphereGivesAboutTenSecondsOfTheRoomsFeed) {
    // The simulated phone looks at the living room; its camera image is the background.
    const platform::SimulatedRoom room =
        platform::LoadRoomFile(fs::path(TRELK_SOURCE_DIR) / "assets/sources/rooms/LivingRoom.json");
    platform::SimulatedArDeviceOptions options;
    // The camera image has the same size as the video, so the two can be compared area by area at
    // equal coordinates.
    options.ImageWidth = 48;
    options.ImageHeight = 64;
    options.StartPose = room.FindViewpoint("Door")->pose;
    platform::SimulatedArDevice phone(room, options);
    // Set before the session objects are created, so that the session finds the simulated phone as
    // its device.
    platform::ArSession::SetDefaultDevice(&phone);
    platform::ArSessionObjects ar = platform::CreateArSessionObjects();
    auto* background = ar.camera->GetComponent<platform::ArCameraBackground>().Get();
    ASSERT_NE(background, nullptr);
    // Waits for the first camera image, so that the recording starts with the room in view and not
    // with an empty background.
    ASSERT_TRUE(runtime->RunUntil([&] { return phone.CameraImage() != nullptr; }, 600));

    PhotosphereVideoRecorder photosphere = MakePhotosphere(background);
    // The service has to be listening before the started signal is fired, or nothing would begin
    // the recording.
    photosphere.Initialize();
    bus.Fire(TrelkSignals::Photosphere::PhotosphereStartedSignal{});
    ASSERT_TRUE(recorder->IsRecording());
    // 12 s of sweep: the recording stops itself at 10 s.
    ASSERT_TRUE(RunUntilFinished(photosphere));
    // No completed signal is ever fired, so the end comes from the 10 s limit. The extra second
    // covers the wait for the first image and the finishing of the file.
    EXPECT_LT(engine::Time::GetTime(), 11.0);
    // Read as soon as the recording has finished, to stand beside the last frame of the video.
    const engine::Image feed = engine::ReadPixels(phone.CameraTarget().get());
    // Another second of ticks after the end, so that a repeated stop or a new start would show in
    // the checks below.
    StepWith(photosphere, 60);

    TrelkData* record = data.ActiveTrelk();
    ASSERT_TRUE(record->Video.has_value());
    EXPECT_EQ(record->Video->VideoUrl, finishedPaths[0]);
    // The duration is in milliseconds: 10 s give 10000, and 40 is a little over two frames of 16.7
    // ms.
    EXPECT_NEAR(record->Video->Duration, 10000, 40);
    // The entry states a fixed height of 1280 although the file is only 64 rows high: it does not
    // take its size from the encoded video.
    EXPECT_EQ(record->Video->Height, 1280);
    auto decoder = platform::VideoDecoder::OpenFile(finishedPaths[0]);
    EXPECT_NEAR(decoder->Info().DurationSeconds, 10.0, 0.1);
    platform::VideoFrame frame;
    platform::VideoFrame last;
    while (decoder->ReadFrame(frame)) {
        // Keeps the latest frame read, since ReadFrame gives no direct way here to ask for the
        // last one.
        last = frame;
    }
    // The rug at the bottom and the wall at the top of the phone's view are in the video.
    EXPECT_TRUE(Near(MeanColor(last.Pixels, 20, 4, 8, 8), MeanColor(feed, 20, 4, 8, 8), 16));
    // Rows 52 to 59 are near the top of 64 and rows 4 to 11 of the check above near the bottom, so
    // a flipped picture would fail. The tolerance of 16 leaves room for lossy encoding.
    EXPECT_TRUE(Near(MeanColor(last.Pixels, 20, 52, 8, 8), MeanColor(feed, 20, 52, 8, 8), 16));
    // Photosphere recordings never reach the gallery.
    EXPECT_TRUE(Album("Trelk").empty());
    EXPECT_TRUE(device->Record().Find("gallery", "save-video").empty());

    // Ends the service first, while the camera background it records from still exists.
    photosphere.Dispose();
    // The session lets go of the phone before the phone goes.
    engine::Object::DestroyImmediate(&ar.origin->GetGameObject());
    engine::Object::DestroyImmediate(&ar.session->GetGameObject());
    // The default device is a pointer to a local of this test; left set, it would dangle for the
    // tests that follow.
    platform::ArSession::SetDefaultDevice(nullptr);
}

TEST_F(PhotosphereVideoRecorderTest, CompletionStopsItOnceAndUserRecordingsLeaveTheEntryAlone) {
    PhotosphereVideoRecorder photosphere =
        MakePhotosphere(nullptr);  // no camera background: the start is refused
    photosphere.Initialize();
    {
        // The capture lives in its own block, so these messages do not mix with those checked by
        // the second capture further down.
        engine::ScopedLogCapture log;
        bus.Fire(TrelkSignals::Photosphere::PhotosphereStartedSignal{});
        EXPECT_TRUE(log.Contains("[PhotosphereVideoRecorder] OnPhotosphereStarted StartRecording"));
        EXPECT_TRUE(log.Contains("You need to pass through a material to start recording"));
        // The signal was handled, as the log shows, but with no background there is no material
        // and the recorder stays as it was.
        EXPECT_FALSE(recorder->IsRecording());
    }
    // Disposed before the second service is set up, so that a single one answers the next started
    // signal.
    photosphere.Dispose();

    platform::ArSessionObjects ar = platform::CreateArSessionObjects();
    auto* background = ar.camera->GetComponent<platform::ArCameraBackground>().Get();
    // Without a device the background has no camera image; a material of our own stands in.
    PhotosphereVideoRecorder recording = MakePhotosphere(background);
    recording.Initialize();
    auto feed = FeedMaterial({10, 200, 10, 255}, {200, 10, 10, 255});
    recorder->StartRecording(feed);  // a user recording first: its finish is not the photosphere's
    Step(3);
    (void)Stop(false, false);
    // The finished signal reached the service too, yet it had not started this recording, so the
    // Trelk's entry stays empty.
    EXPECT_FALSE(data.ActiveTrelk()->Video.has_value());

    engine::ScopedLogCapture log;
    // The background's own material is what the photosphere records; give it one to draw.
    ASSERT_NE(background->GetMaterial(), nullptr);
    // The material object stays the background's own and only its texture is replaced, so the
    // service still finds its material the usual way.
    background->GetMaterial()->SetMainTexture(feed->MainTexture());
    bus.Fire(TrelkSignals::Photosphere::PhotosphereStartedSignal{});
    ASSERT_TRUE(recorder->IsRecording());
    // Thirty frames are 0.5 s, far below the 10 s limit, so the stop that follows is due to the
    // completed signal.
    StepWith(recording, 30);
    bus.Fire(TrelkSignals::Photosphere::PhotosphereCompletedSignal{});
    EXPECT_TRUE(
        log.Contains("[PhotosphereVideoRecorder] OnPhotosphereCompletedSignal StopRecording"));
    EXPECT_TRUE(log.Contains("[PhotosphereVideoRecorder] PhotosphereVideoRecording StopRecording"));
    // The user's recording already left one path in the list, so the photosphere's is the second.
    // RunUntilFinished would return at once here.
    ASSERT_TRUE(RunUntil([&] { return finishedPaths.size() == 2; }));
    // The capture view's stop after the end does nothing.
    recording.StopRecording();
    StepWith(recording, 5);
    // Still two: the extra stop and the ticks after it neither signal again nor make another file.
    EXPECT_EQ(finishedPaths.size(), 2u);
    ASSERT_TRUE(data.ActiveTrelk()->Video.has_value());
    EXPECT_EQ(data.ActiveTrelk()->Video->VideoUrl, finishedPaths[1]);
    // 30 frames at 60 a second are 500 ms; the margin of 20 is just over one frame.
    EXPECT_NEAR(data.ActiveTrelk()->Video->Duration, 500, 20);
    recording.Dispose();
}

TEST(PhotosphereVideoEntryTest, TakesTheScreensAspectAtAHeightOf1280) {
    struct Case {
        int width;
        int height;
        int expectedWidth;
    };
    // The width is 1280 x width / height with the fraction dropped: 1080 x 1280 / 2340 is 590.77
    // and gives 590, while 1440 x 1280 / 3200 is exactly 576. A square screen gives 1280, so the
    // result may exceed the screen's own width.
    const Case cases[] = {{1080, 2340, 590}, {720, 1280, 720}, {1440, 3200, 576}, {100, 100, 1280}};
    for (const Case& c : cases) {
        const VideoData video =
            PhotosphereVideoRecorder::MakeVideoEntry("/v.mp4", 10.0049f, c.width, c.height);
        EXPECT_EQ(video.Width, c.expectedWidth) << c.width << " x " << c.height;
        EXPECT_EQ(video.Height, 1280);
        // Seconds become whole milliseconds by cutting, not rounding: 10.0049 s is 10004.9 ms and
        // gives 10004.
        EXPECT_EQ(video.Duration, 10004);
        EXPECT_EQ(video.VideoUrl, "/v.mp4");
        EXPECT_EQ(video.Format, "mp4");
    }
}

}  // namespace
}  // namespace trelk
