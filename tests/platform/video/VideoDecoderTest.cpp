/*
 * Feeds VideoDecoder good, damaged, oversized and foreign input and checks the kind of error that
 * results. Good clips are recorded on the spot with the pattern recorder, and bad ones are mostly
 * made by altering their bytes. ReadAll reduces a whole open-and-read run to an optional error
 * kind, so tables of cases can be compared in one line. The last test turns to the sample pack's
 * own clips, which must already be in the build folder.
 */
#include "engine/assets/Catalog.h"
#include "platform/video/VideoDecoder.h"
#include "platform/video/VideoError.h"
#include "tests/platform/video/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform {
namespace {

class VideoDecoderTest : public ::testing::Test {
protected:
    testing::ScratchFolder scratch;

    // The name is fixed, so a second call in the same test would record to the same path.
    std::filesystem::path Clip(int frames = 10) {
        return testing::RecordPatternClip(scratch.Path() / "clip.mp4", 64, 48, frames);
    }

    // Returns the path so that a table row can create its file and name it in one expression.
    std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        testing::WriteBytes(scratch.Path() / name, bytes);
        return scratch.Path() / name;
    }

    // Opens and reads every frame; the error's kind, or nothing when all went well.
    static std::optional<VideoErrorKind> ReadAll(const std::filesystem::path& file,
                                                 const VideoDecoderLimits& limits = {}) {
        // Opening and reading share one try block because a fault may show up only while reading.
        // Anything other than a VideoError escapes and fails the test.
        try {
            auto decoder = VideoDecoder::OpenFile(file, limits);
            VideoFrame frame;
            while (decoder->ReadFrame(frame)) {
            }
            return std::nullopt;
        } catch (const VideoError& error) {
            return error.Kind();
        }
    }
};

TEST_F(VideoDecoderTest, MemoryAndFileGiveTheSameFrames) {
    const auto file = Clip(6);
    const std::vector<std::uint8_t> bytes = testing::ReadBytes(file);
    auto fromFile = VideoDecoder::OpenFile(file);
    auto fromMemory = VideoDecoder::OpenMemory(bytes);
    VideoFrame a;
    VideoFrame b;
    int frames = 0;
    // The file decoder leads and the memory decoder must keep pace. The check after the loop
    // catches extra frames from memory. Exact equality is fair, since both decode the same bytes.
    while (fromFile->ReadFrame(a)) {
        ASSERT_TRUE(fromMemory->ReadFrame(b));
        EXPECT_EQ(a.Pixels, b.Pixels);
        EXPECT_EQ(a.Time, b.Time);
        ++frames;
    }
    EXPECT_FALSE(fromMemory->ReadFrame(b));
    EXPECT_EQ(frames, 6);
    EXPECT_EQ(fromFile->FramesRead(), 6);
}

TEST_F(VideoDecoderTest, BadInputIsAnErrorOfItsKind) {
    const auto clip = Clip(30);
    std::vector<std::uint8_t> bytes = testing::ReadBytes(clip);
    // The index sits at the front, so a cut through the media data leaves a readable index that
    // promises frames the file no longer has.
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + bytes.size() * 3 / 4);
    // Forty bytes are too few to hold a whole index, so this fails as no video at all, while the
    // cut above keeps its index and counts as truncated.
    std::vector<std::uint8_t> headOnly(bytes.begin(), bytes.begin() + 40);
    std::vector<std::uint8_t> damaged = bytes;
    // Starts halfway to spare the index at the front. XOR with a nonzero value changes each byte
    // it touches, here every seventh.
    for (std::size_t i = damaged.size() / 2; i < damaged.size(); i += 7) {
        damaged[i] ^= 0x5A;
    }
    const std::string text = "TRELK PLACEHOLDER CLIP\nIt is not a video.\n";

    struct Case {
        const char* name;
        std::filesystem::path file;
        VideoErrorKind kind;
    };
    // The Write calls run while the table is built, so all the files exist before the first case
    // is checked.
    const Case cases[] = {
        {"missing file", scratch.Path() / "nothing.mp4", VideoErrorKind::Io},
        {"a folder", scratch.Path(), VideoErrorKind::Io},
        {"empty file", Write("empty.mp4", {}), VideoErrorKind::NotAVideo},
        {"text", Write("text.mp4", {text.begin(), text.end()}), VideoErrorKind::NotAVideo},
        {"only the first bytes", Write("head.mp4", headOnly), VideoErrorKind::NotAVideo},
        {"cut through the media", Write("cut.mp4", cut), VideoErrorKind::Truncated},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadAll(c.file), c.kind) << c.name;
    }
    // Flipped bits in the media data: whatever the decoder makes of them, an error or frames,
    // never a crash (the sanitizer build watches this one).
    (void)ReadAll(Write("damaged.mp4", damaged));
}

TEST_F(VideoDecoderTest, InputOverTheLimitsIsRefusedBeforeDecoding) {
    const auto clip = Clip(10);
    struct Case {
        const char* name;
        VideoDecoderLimits limits;
    };
    auto with = [](auto change) {
        VideoDecoderLimits limits;
        change(limits);
        return limits;
    };
    // The clip is 64x48 with 10 frames at 30 fps, about 0.33 s, so each row sets one limit below
    // what the clip needs: 0.2 s, for example, or 5 frames.
    const Case cases[] = {
        {"too wide", with([](auto& l) { l.MaxWidth = 32; })},
        {"too high", with([](auto& l) { l.MaxHeight = 32; })},
        {"too long", with([](auto& l) { l.MaxDurationSeconds = 0.2; })},
        {"too many frames", with([](auto& l) { l.MaxFrames = 5; })},
        {"too many bytes", with([](auto& l) { l.MaxFileBytes = 100; })},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadAll(clip, c.limits), VideoErrorKind::TooLarge) << c.name;
    }
    // The same clip passes under the default limits, so the refusals above come from the limits
    // and not from the clip.
    EXPECT_EQ(ReadAll(clip), std::nullopt);
}

TEST_F(VideoDecoderTest, OnlyMp4ContainersAreOpened) {
    // A valid stream in another container (here a raw H.264 elementary stream cut out of nothing
    // but a header) is refused by name, not handed to whatever demuxer claims it.
    const std::vector<std::uint8_t> annexB = {0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x0a,
                                              0xf8, 0x41, 0xa2, 0x00, 0x00, 0x00, 0x01, 0x68,
                                              0xce, 0x38, 0x80};
    EXPECT_EQ(ReadAll(Write("stream.h264", annexB)), VideoErrorKind::NotAVideo);
    // A playlist is text that points to other media, so a demuxer that accepted it would go on to
    // open the local path named here.
    const std::string playlist = "#EXTM3U\n#EXTINF:1,\nfile:///etc/passwd\n";
    EXPECT_EQ(ReadAll(Write("list.m3u8", {playlist.begin(), playlist.end()})),
              VideoErrorKind::NotAVideo);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(SamplePackClipsTest, TheTutorialClipsAreRealVideosThatPlayToTheEnd) {
    const std::filesystem::path pack = std::filesystem::path(TRELK_BINARY_DIR) / "assets" / "pack";
    const engine::Catalog catalog = engine::Catalog::Load(pack / "catalog.json");
    int clips = 0;
    for (const engine::CatalogEntry& entry : catalog.Entries()) {
        if (entry.Type != engine::AssetType::VideoClip) {
            continue;
        }
        // Adds the entry's key to any failure message below, which otherwise would not tell which
        // clip failed.
        SCOPED_TRACE(entry.Key);
        ++clips;
        auto decoder = VideoDecoder::OpenFile(pack / entry.File);
        EXPECT_EQ(decoder->Info().Codec, "h264");
        EXPECT_EQ(decoder->Info().PixelFormat, "yuv420p");
        EXPECT_GE(decoder->Info().DurationSeconds, 1.0);
        VideoFrame frame;
        std::int64_t frames = 0;
        while (decoder->ReadFrame(frame)) {
            ++frames;
        }
        EXPECT_EQ(frames, decoder->Info().FrameCount);
        // Not a blank picture: the sky, the floor and the caption band differ.
        const engine::Rgba8 sky = testing::MeanColor(frame.Pixels, 0, frame.Pixels.Height() - 20,
                                                      frame.Pixels.Width(), 10);
        // The frame still holds the last picture, so ReadFrame must leave it alone when it returns
        // false. Row 0 is the bottom: the floor is rows 4 to 11, the sky a band starting 20 rows
        // below the top.
        const engine::Rgba8 floor = testing::MeanColor(frame.Pixels, 0, 4, frame.Pixels.Width(), 8);
        EXPECT_FALSE(testing::Near(sky, floor, 30));
    }
    // Also keeps the test from passing when the catalog lists no clips and the loop checks
    // nothing. Update the number when the pack gains or loses a clip.
    EXPECT_EQ(clips, 2);
}

}  // namespace
}  // namespace platform
