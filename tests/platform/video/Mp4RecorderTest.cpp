/*
 * Records synthetic frames with Mp4Recorder and checks what comes out, mostly by reading the file
 * back through VideoDecoder. A typical test commits frames with nanosecond timestamps, calls
 * FinishWriting, and awaits the task, which yields the file's path or throws the VideoError met
 * while writing. Around that path the tests pin down timing, the frame counters, the two
 * full-queue policies, refused settings, and what becomes of the file and the task when a recorder
 * is destroyed early.
 */
#include "platform/video/Mp4Recorder.h"
#include "platform/video/Mp4RecorderFactory.h"
#include "platform/video/VideoDecoder.h"
#include "platform/video/VideoError.h"
#include "tests/apps/support/RunProgram.h"
#include "tests/platform/video/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace platform {
namespace {

using testing::BottomColor;
using testing::MeanColor;
using testing::Near;
using testing::TopColor;

// Integer division gives 33,333,333 ns, so thirty steps fall 10 ns short of a second, far inside
// the tolerances used here.
constexpr std::int64_t FrameStep = 1'000'000'000 / 30;

// GoogleTest builds a new fixture for each test, so tests can reuse names such as clip.mp4. The
// runtime is declared after the scratch folder and is therefore destroyed before it.
class Mp4RecorderTest : public ::testing::Test {
protected:
    testing::ScratchFolder scratch;
    engine::testing::Runtime runtime;

    // Small even sides keep encoding quick; everything else stays at the recorder's defaults. A
    // test that needs a load on the encoder asks for a larger picture.
    static MediaRecorderSettings Small(int width = 64, int height = 48) {
        MediaRecorderSettings settings;
        settings.Width = width;
        settings.Height = height;
        return settings;
    }
};

TEST_F(Mp4RecorderTest, WritesAnH264FileThatDecodesFrameByFrameTheRightWayUp) {
    const auto file = testing::RecordPatternClip(scratch.Path() / "clip.mp4", 64, 48, 12);

    auto decoder = VideoDecoder::OpenFile(file);
    const VideoInfo& info = decoder->Info();
    EXPECT_EQ(info.Width, 64);
    EXPECT_EQ(info.Height, 48);
    EXPECT_EQ(info.Codec, "h264");
    EXPECT_EQ(info.PixelFormat, "yuv420p");
    EXPECT_EQ(info.FrameCount, 12);
    // Twelve frames at 30 fps last 0.4 s, so the last frame's own duration must be counted as
    // well, not just the 11/30 s between the first and last timestamps.
    EXPECT_NEAR(info.DurationSeconds, 12.0 / 30.0, 0.002);
    EXPECT_NEAR(info.FrameRate, 30.0, 0.01);

    VideoFrame frame;
    int count = 0;
    // Row 0 is the bottom of the picture: rows 32 to 43 sample the upper half and rows 4 to 15 the
    // lower. Both areas stay 8 rows away from the border at row 24, where compression blends the
    // two colours.
    while (decoder->ReadFrame(frame)) {
        EXPECT_EQ(frame.Index, count);
        EXPECT_NEAR(frame.Time, count / 30.0, 0.001);
        // Upper half red, lower half the frame's own colour: nothing flipped, nothing reordered.
        EXPECT_TRUE(Near(MeanColor(frame.Pixels, 8, 32, 48, 12), TopColor())) << "frame " << count;
        EXPECT_TRUE(Near(MeanColor(frame.Pixels, 8, 4, 48, 12), BottomColor(count)))
            << "frame " << count;
        ++count;
    }
    EXPECT_EQ(count, 12);
}

// With moov ahead of mdat a player can start before it has the whole file, and the decoder tests
// cut a clip's tail relying on the same layout.
TEST_F(Mp4RecorderTest, PutsTheIndexBeforeTheMediaData) {
    const auto file = testing::RecordPatternClip(scratch.Path() / "clip.mp4", 64, 48, 5);
    const auto boxes = testing::TopLevelBoxes(file);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    // Compares positions in the list of boxes, which means something only because both were found;
    // the assertions above stop the test otherwise.
    EXPECT_LT(moov, mdat);
    EXPECT_EQ(boxes.front(), "ftyp");
}

// A second opinion from outside this code base: a mistake shared by the recorder and VideoDecoder
// would pass the other tests. -count_frames makes ffprobe read the frames and count them instead
// of quoting the header.
TEST_F(Mp4RecorderTest, FfprobeReadsTheSameStream) {
    const std::string ffprobe = testing::FindOnPath("ffprobe");
    if (ffprobe.empty()) {
        GTEST_SKIP() << "ffprobe is not installed";
    }
    const auto file = testing::RecordPatternClip(scratch.Path() / "clip.mp4", 64, 48, 9);
    const auto result = trelk::testing::RunProgram(
        ffprobe,
        {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
         "stream=codec_name,width,height,pix_fmt,nb_read_frames", "-of",
         "default=noprint_wrappers=1", file.string()},
        (scratch.Path() / "ffprobe").string());
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_NE(result.Out.find("codec_name=h264"), std::string::npos) << result.Out;
    EXPECT_NE(result.Out.find("width=64"), std::string::npos) << result.Out;
    EXPECT_NE(result.Out.find("height=48"), std::string::npos) << result.Out;
    EXPECT_NE(result.Out.find("pix_fmt=yuv420p"), std::string::npos) << result.Out;
    EXPECT_NE(result.Out.find("nb_read_frames=9"), std::string::npos) << result.Out;
}

TEST_F(Mp4RecorderTest, TimestampsComeFromTheClockNotFromTheFrameCount) {
    // Frames 0.1 s apart for a 30 fps plan: the video lasts as long as the clock ran.
    Mp4Recorder recorder(Small(), scratch.Path() / "slow.mp4");
    for (int i = 0; i < 5; ++i) {
        // The clock starts at 7 s, yet the video must start at 0, so times are relative to the
        // first frame: the frame committed at 7.3 s is read back at 0.3 s. Timing by frame count
        // would put it at 0.1 s.
        const engine::Image frame = testing::PatternFrame(64, 48, i);
        recorder.CommitFrame(frame.Pixels(), 7'000'000'000 + i * 100'000'000LL);
    }
    auto task = recorder.FinishWriting();
    const std::string path = testing::Await(runtime, task);

    auto decoder = VideoDecoder::OpenFile(path);
    VideoFrame frame;
    std::vector<double> times;
    while (decoder->ReadFrame(frame)) {
        times.push_back(frame.Time);
    }
    ASSERT_EQ(times.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(times[i], 0.1 * i, 0.001);
    }
}

TEST_F(Mp4RecorderTest, FramesWhoseTimestampDoesNotGrowAreDroppedAndCounted) {
    Mp4Recorder recorder(Small(), scratch.Path() / "clip.mp4");
    const engine::Image frame = testing::PatternFrame(64, 48, 0);
    // In steps the timestamps are 5, 5, 4, 6. The second equals the last one kept and the third
    // lies before it, so both are dropped; 6 is later and is kept, which makes two of each.
    recorder.CommitFrame(frame.Pixels(), 5 * FrameStep);
    recorder.CommitFrame(frame.Pixels(), 5 * FrameStep);  // same timestamp
    recorder.CommitFrame(frame.Pixels(), 4 * FrameStep);  // earlier
    recorder.CommitFrame(frame.Pixels(), 6 * FrameStep);
    EXPECT_EQ(recorder.CommittedFrameCount(), 2);
    EXPECT_EQ(recorder.DroppedFrameCount(), 2);
    auto task = recorder.FinishWriting();
    auto decoder = VideoDecoder::OpenFile(testing::Await(runtime, task));
    EXPECT_EQ(decoder->Info().FrameCount, 2);
}

TEST_F(Mp4RecorderTest, AFullQueueDropsFramesInsteadOfWaiting) {
    Mp4RecorderOptions options;
    options.QueueCapacity = 1;
    options.Preset = "medium";  // slow enough that the queue fills while frames keep coming
    Mp4Recorder recorder(Small(320, 240), scratch.Path() / "clip.mp4", options);
    const int frames = 200;
    // Timestamps grow on every pass, so a drop here can come only from the full queue. FrameStep
    // is 64-bit and keeps the product so: the last one, about 6.6 billion, would not fit in 32
    // bits.
    for (int i = 0; i < frames; ++i) {
        const engine::Image frame = testing::PatternFrame(320, 240, i);
        recorder.CommitFrame(frame.Pixels(), i * FrameStep);
    }
    // How many frames are dropped depends on the machine's speed, so only the sum is exact: each
    // commit counts as either committed or dropped.
    EXPECT_GT(recorder.DroppedFrameCount(), 0);
    EXPECT_EQ(recorder.CommittedFrameCount() + recorder.DroppedFrameCount(), frames);
    auto task = recorder.FinishWriting();
    auto decoder = VideoDecoder::OpenFile(testing::Await(runtime, task));
    // A frame counted as committed must reach the file, even if it was still queued when finishing
    // began.
    EXPECT_EQ(decoder->Info().FrameCount, recorder.CommittedFrameCount());
}

TEST_F(Mp4RecorderTest, WaitingForRoomKeepsEveryFrameAndEndsWhenTheEncoderFails) {
    Mp4RecorderOptions options;
    options.QueueCapacity = 1;
    options.Preset = "medium";  // the same load that makes the queue drop above
    // CommitFrame now blocks while the queue is full, so a slow encoder delays the caller instead
    // of costing frames.
    options.WaitForRoom = true;
    {
        Mp4Recorder recorder(Small(320, 240), scratch.Path() / "clip.mp4", options);
        const int frames = 60;
        for (int i = 0; i < frames; ++i) {
            const engine::Image frame = testing::PatternFrame(320, 240, i);
            recorder.CommitFrame(frame.Pixels(), i * FrameStep);
        }
        EXPECT_EQ(recorder.DroppedFrameCount(), 0);
        EXPECT_EQ(recorder.CommittedFrameCount(), frames);
        auto task = recorder.FinishWriting();
        auto decoder = VideoDecoder::OpenFile(testing::Await(runtime, task));
        EXPECT_EQ(decoder->Info().FrameCount, frames);
    }
    // An encoder that could not open its file still empties the queue, so no commit hangs.
    Mp4Recorder broken(Small(320, 240), scratch.Path() / "missing" / "clip.mp4", options);
    // Twenty commits against a queue of one: if the failed worker stopped taking frames, this loop
    // would block for good. The commits themselves do not throw; the error waits for the task
    // below.
    for (int i = 0; i < 20; ++i) {
        const engine::Image frame = testing::PatternFrame(320, 240, i);
        broken.CommitFrame(frame.Pixels(), i * FrameStep);
    }
    auto task = broken.FinishWriting();
    EXPECT_THROW((void)testing::Await(runtime, task), VideoError);
}

// Each case spoils one aspect of the default settings, so a refusal can be put down to that
// change. This holds only while the defaults themselves are valid, which the last line checks.
TEST_F(Mp4RecorderTest, RefusesSettingsTheEncoderCannotTake) {
    struct Case {
        const char* name;
        MediaRecorderSettings settings;
    };
    // Lets a table row state only what differs: it applies the change to a default-constructed
    // copy and returns it.
    auto with = [](auto change) {
        MediaRecorderSettings s;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"odd width", with([](auto& s) { s.Width = 721; })},
        {"zero height", with([](auto& s) { s.Height = 0; })},
        {"huge side", with([](auto& s) { s.Width = 16384; })},
        {"no frame rate", with([](auto& s) { s.FrameRate = 0; })},
        {"no bitrate", with([](auto& s) { s.Bitrate = 0; })},
        {"no keyframe interval", with([](auto& s) { s.KeyframeInterval = 0; })},
        {"audio", with([](auto& s) { s.AudioSampleRate = 44100, s.AudioChannelCount = 2; })},
    };
    for (const Case& c : cases) {
        try {
            Mp4Recorder recorder(c.settings, scratch.Path() / "x.mp4");
            // Reached only when the constructor returned normally. An exception other than
            // VideoError is not caught and fails the test as well.
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const VideoError& error) {
            EXPECT_EQ(error.Kind(), VideoErrorKind::InvalidArgument) << c.name;
        }
    }
    EXPECT_NO_THROW(Mp4Recorder::CheckSettings(MediaRecorderSettings{}));
}

TEST_F(Mp4RecorderTest, AFrameOfTheWrongSizeIsAnError) {
    Mp4Recorder recorder(Small(), scratch.Path() / "clip.mp4");
    const engine::Image frame = testing::PatternFrame(32, 48, 0);
    // The frame is 32 wide and the recorder 64. This is the caller's mistake, so it is thrown at
    // once from CommitFrame as invalid_argument, not kept for the task as a VideoError.
    EXPECT_THROW(recorder.CommitFrame(frame.Pixels(), 0), std::invalid_argument);
}

TEST_F(Mp4RecorderTest, FailuresSurfaceFromTheFinishAndLeaveNoFile) {
    {
        // Nothing recorded: no video, and no empty file pretending to be one.
        Mp4Recorder recorder(Small(), scratch.Path() / "empty.mp4");
        auto task = recorder.FinishWriting();
        try {
            (void)testing::Await(runtime, task);
            ADD_FAILURE() << "an empty recording was reported as written";
        } catch (const VideoError& error) {
            EXPECT_EQ(error.Kind(), VideoErrorKind::Io);
        }
        // Checked after the await, when the task has already reported its failure, so any cleanup
        // must be done by then.
        EXPECT_FALSE(std::filesystem::exists(scratch.Path() / "empty.mp4"));
    }
    {
        // A folder that does not exist: the worker cannot open the file.
        Mp4Recorder recorder(Small(), scratch.Path() / "missing" / "clip.mp4");
        const engine::Image frame = testing::PatternFrame(64, 48, 0);
        // Must not throw although the file cannot be opened: the failure belongs to the task, and
        // its message has to name the path.
        recorder.CommitFrame(frame.Pixels(), 0);
        auto task = recorder.FinishWriting();
        try {
            (void)testing::Await(runtime, task);
            ADD_FAILURE() << "an unwritable file was reported as written";
        } catch (const VideoError& error) {
            EXPECT_EQ(error.Kind(), VideoErrorKind::Io);
            EXPECT_NE(std::string(error.what()).find("missing"), std::string::npos)
                << error.what();
        }
    }
}

TEST_F(Mp4RecorderTest, FinishingTwiceIsAnErrorAndLateFramesAreIgnored) {
    Mp4Recorder recorder(Small(), scratch.Path() / "clip.mp4");
    const engine::Image frame = testing::PatternFrame(64, 48, 0);
    recorder.CommitFrame(frame.Pixels(), 0);
    auto first = recorder.FinishWriting();
    // Sits between the two finishes on purpose: a frame arriving after the first must neither
    // throw nor be counted, so both counts below stay at 1.
    recorder.CommitFrame(frame.Pixels(), FrameStep);
    auto second = recorder.FinishWriting();
    // The second call fails through its task, not by throwing, and the task must be complete
    // already, without being awaited. The first task is untouched and still delivers the file.
    ASSERT_TRUE(second.IsCompleted());
    EXPECT_THROW(std::move(second).Result(), std::logic_error);
    auto decoder = VideoDecoder::OpenFile(testing::Await(runtime, first));
    EXPECT_EQ(decoder->Info().FrameCount, 1);
    EXPECT_EQ(recorder.CommittedFrameCount(), 1);
}

TEST_F(Mp4RecorderTest, ARecorderDestroyedUnfinishedDeletesItsFile) {
    const auto file = scratch.Path() / "abandoned.mp4";
    {
        // The recorder dies at the end of this scope without FinishWriting. The file is looked for
        // right after, so the destructor has to finish the removal before it returns.
        Mp4Recorder recorder(Small(), file);
        const engine::Image frame = testing::PatternFrame(64, 48, 0);
        recorder.CommitFrame(frame.Pixels(), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(Mp4RecorderTest, ARecorderDestroyedWhileFinishingStillCompletesTheTask) {
    auto recorder = std::make_unique<Mp4Recorder>(Small(), scratch.Path() / "clip.mp4");
    const engine::Image frame = testing::PatternFrame(64, 48, 0);
    recorder->CommitFrame(frame.Pixels(), 0);
    auto task = recorder->FinishWriting();
    // Destroyed before anyone awaits the task, so the task must not depend on the recorder being
    // alive, and the file must survive, unlike in the unfinished case above.
    recorder.reset();
    EXPECT_TRUE(std::filesystem::exists(testing::Await(runtime, task)));
}

TEST_F(Mp4RecorderTest, TheFactoryGivesEachRecorderAFileOfItsOwn) {
    Mp4RecorderFactory factory(scratch.Path() / "recordings");
    std::set<std::string> paths;
    std::vector<std::unique_ptr<IMediaRecorder>> recorders;
    // All three recorders exist before the first one finishes, so the factory cannot rely on
    // finished files to tell which names are taken.
    for (int i = 0; i < 3; ++i) {
        recorders.push_back(factory.CreateRecorder(Small()));
        const engine::Image frame = testing::PatternFrame(64, 48, i);
        recorders.back()->CommitFrame(frame.Pixels(), 0);
    }
    for (auto& recorder : recorders) {
        auto task = recorder->FinishWriting();
        const std::string path = testing::Await(runtime, task);
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(std::filesystem::path(path).parent_path(), scratch.Path() / "recordings");
        EXPECT_EQ(std::filesystem::path(path).extension(), ".mp4");
        paths.insert(path);
    }
    // The set merges equal paths, so a size of 3 proves that no two recorders shared a file.
    EXPECT_EQ(paths.size(), 3u);
    // An odd width is refused when the recorder is created, before any frame is committed.
    EXPECT_THROW((void)factory.CreateRecorder(Small(63, 48)), VideoError);
}

}  // namespace
}  // namespace platform
