/*
 * Exercises the GIF decoder on files that are mostly built in memory by the encoder, then read
 * back and compared pixel by pixel. Malformed input is made by encoding a good file and patching
 * or cutting its bytes at offsets worked out from the GIF layout. Opening walks the block
 * structure and applies the limits, while reading frames decompresses pixels, so structural errors
 * are expected from the open call and bad pixel codes only from the read. Images store rows
 * bottom-up while GIF counts them from the top, so the tests convert between the two.
 */
#include "platform/gif/GifDecoder.h"
#include "platform/gif/GifEncoder.h"
#include "platform/gif/GifError.h"
#include "tests/platform/gif/GifTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

using testing::Blue;
using testing::Clear;
using testing::Green;
using testing::Red;

// Reads until ReadFrame returns false and stores a copy of each frame, because the same GifFrame
// object is filled again on the next turn. A GifError from opening or reading is not caught here
// and fails the calling test.
std::vector<GifFrame> DecodeAll(const std::vector<std::uint8_t>& bytes,
                                const GifDecodeLimits& limits = {}) {
    auto decoder = GifDecoder::Open(bytes, limits);
    std::vector<GifFrame> frames;
    GifFrame frame;
    while (decoder->ReadFrame(frame)) {
        frames.push_back(frame);
    }
    return frames;
}

// (x, y) counted the file's way, from the top-left corner.
engine::Rgba8 At(const GifFrame& frame, int x, int fileRow) {
    // In a canvas 4 pixels high, file row 0 is image row 3 and file row 3 is image row 0.
    return frame.Pixels.GetPixel(x, frame.Pixels.Height() - 1 - fileRow);
}

TEST(GifDecoderTest, EachDisposalShapesTheNextFrame) {
    // A red canvas; a 2 x 2 blue frame at (1, 1) whose top-left pixel is transparent; then a
    // green pixel at (0, 0). What is left of the blue frame depends on its disposal.
    struct Case {
        GifDisposal disposal;
        engine::Rgba8 underBlue;  // where the blue frame's opaque pixels were
        engine::Rgba8 underHole;  // where its transparent pixel was
    };
    // Unspecified must behave like Keep. Background clears the whole 2 x 2 rectangle, including
    // the corner where red was showing through, so both columns are Clear. Previous brings back
    // the canvas from before the blue frame, which is red everywhere.
    const Case cases[] = {
        {GifDisposal::Unspecified, Blue, Red},
        {GifDisposal::Keep, Blue, Red},
        {GifDisposal::Background, Clear, Clear},
        {GifDisposal::Previous, Red, Red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.disposal));
        GifEncodeFrame blue = testing::SolidFrame(2, 2, Blue);
        blue.Pixels.SetPixel(0, 1, Clear);  // the rectangle's top-left (rows are bottom-up)
        blue.Left = 1;
        blue.Top = 1;
        blue.Disposal = c.disposal;
        GifEncodeFrame green = testing::SolidFrame(1, 1, Green);
        std::vector<GifEncodeFrame> frames;
        frames.push_back(testing::SolidFrame(4, 4, Red));
        // The red canvas has to survive its own disposal, or the blue frame would not be drawn
        // over red and the expected colours would not hold.
        frames.back().Disposal = GifDisposal::Keep;
        frames.push_back(std::move(blue));
        frames.push_back(std::move(green));

        const std::vector<GifFrame> decoded = DecodeAll(EncodeGif(4, 4, frames));
        ASSERT_EQ(decoded.size(), 3u);
        // Frame 1 is checked before its disposal takes effect: a frame's disposal shows only in
        // the frame after it.
        EXPECT_EQ(At(decoded[1], 1, 1), Red) << "a transparent pixel leaves what was under it";
        EXPECT_EQ(At(decoded[1], 2, 2), Blue);
        EXPECT_EQ(At(decoded[1], 0, 0), Red);

        const GifFrame& last = decoded[2];
        EXPECT_EQ(At(last, 0, 0), Green);
        // The green pixel lies outside the blue rectangle, which spans columns and rows 1 to 2, so
        // these four pixels show the disposal alone. The first is the transparent corner and the
        // other three were blue.
        EXPECT_EQ(At(last, 1, 1), c.underHole);
        EXPECT_EQ(At(last, 2, 1), c.underBlue);
        EXPECT_EQ(At(last, 1, 2), c.underBlue);
        EXPECT_EQ(At(last, 2, 2), c.underBlue);
        EXPECT_EQ(At(last, 3, 3), Red) << "outside the disposed rectangle nothing changes";
        EXPECT_EQ(At(last, 3, 0), Red);
    }
}

// Delays are written in hundredths of a second. Values of 0 and 1 are read as 0.1 s, while 2 is
// kept as 0.02 s, so the replacement stops just below 2. The duration adds up the adjusted values:
// 0.05 + 0.1 + 0.1 + 0.02 + 2.5 = 2.77.
TEST(GifDecoderTest, FramesCarryTheirDelaysAndTheFileItsLength) {
    const int delays[] = {5, 0, 1, 2, 250};
    const double seconds[] = {0.05, 0.1, 0.1, 0.02, 2.5};
    std::vector<GifEncodeFrame> frames;
    for (const int delay : delays) {
        // The colour is chosen from the delay and not from the frame's index, so the pixel check
        // further down has to look it up by delay too.
        frames.push_back(testing::SolidFrame(3, 2, testing::ColourOfFrame(delay), delay));
    }
    const std::vector<std::uint8_t> bytes = EncodeGif(3, 2, frames);
    auto decoder = GifDecoder::Open(bytes);
    EXPECT_EQ(decoder->Info().Width, 3);
    EXPECT_EQ(decoder->Info().Height, 2);
    EXPECT_EQ(decoder->Info().FrameCount, 5);
    EXPECT_NEAR(decoder->Info().DurationSeconds, 2.77, 1e-9);
    GifFrame frame;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(decoder->ReadFrame(frame));
        EXPECT_EQ(frame.Index, i);
        EXPECT_DOUBLE_EQ(frame.DelaySeconds, seconds[i]);
        EXPECT_EQ(frame.Pixels.GetPixel(1, 1), testing::ColourOfFrame(delays[i]));
    }
    // A read past the end reports false without throwing and does not advance the count of frames
    // read.
    EXPECT_FALSE(decoder->ReadFrame(frame));
    EXPECT_EQ(decoder->FramesRead(), 5);
}

TEST(GifDecoderTest, RowsComeOutBottomUpWhetherTheFileInterlacesOrNot) {
    // An odd height puts rows in every one of the four interlaced passes.
    constexpr int Width = 3;
    // With 11 rows the passes hold file rows 0 and 8, then 4, then 2, 6 and 10, then 1, 3, 5, 7
    // and 9. A mistake in the start or step of a pass would put some row in the wrong place.
    constexpr int Height = 11;
    engine::Image picture(Width, Height, engine::PixelFormat::RGBA8);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            // Each of the 33 pixels gets its own colour, so a misplaced row or column cannot go
            // unnoticed. The largest values, 10 * 20 = 200 and 2 * 60 = 120, fit a byte, and 33
            // colours fit a GIF table of at most 256, so an exact comparison is possible.
            picture.SetPixel(x, y,
                             engine::Rgba8{static_cast<std::uint8_t>(y * 20),
                                           static_cast<std::uint8_t>(x * 60), 7, 255});
        }
    }
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced);
        GifEncodeFrame frame;
        frame.Pixels = picture;
        frame.Interlaced = interlaced;
        const std::vector<GifFrame> decoded = DecodeAll(EncodeGif(Width, Height, {&frame, 1}));
        ASSERT_EQ(decoded.size(), 1u);
        EXPECT_EQ(decoded[0].Pixels, picture);
    }
}

TEST(GifDecoderTest, ReadsTheLoopingBlock) {
    // A count of 0 and no count at all are different results: an optional holding 0 does not equal
    // nullopt, so the decoder may not merge the two.
    const std::optional<int> counts[] = {0, 3, std::nullopt};
    for (const std::optional<int>& count : counts) {
        const GifEncodeFrame frame = testing::SolidFrame(2, 2, Red);
        const auto bytes = EncodeGif(2, 2, {&frame, 1}, GifEncodeOptions{.LoopCount = count});
        EXPECT_EQ(GifDecoder::Open(bytes)->Info().LoopCount, count);
    }
}

TEST(GifDecoderTest, RewindStartsAgainOnAClearCanvas) {
    // The first frame covers a quarter of the canvas; the last paints all of it and stays.
    GifEncodeFrame corner = testing::SolidFrame(2, 2, Blue);
    std::vector<GifEncodeFrame> frames;
    frames.push_back(std::move(corner));
    frames.back().Disposal = GifDisposal::Keep;
    frames.push_back(testing::SolidFrame(4, 4, Red));
    frames.back().Disposal = GifDisposal::Keep;
    const std::vector<std::uint8_t> bytes = EncodeGif(4, 4, frames);

    auto decoder = GifDecoder::Open(bytes);
    GifFrame first;
    GifFrame frame;
    ASSERT_TRUE(decoder->ReadFrame(first));
    // This pixel is outside the 2 x 2 frame. After the red frame it is red, so it is the kind of
    // pixel that would differ if Rewind kept the old canvas.
    EXPECT_EQ(At(first, 3, 3), Clear);
    // Playing to the end leaves the canvas wholly red, with Keep preventing any clean-up that
    // could hide a missing reset.
    while (decoder->ReadFrame(frame)) {
    }
    decoder->Rewind();
    EXPECT_EQ(decoder->FramesRead(), 0);
    ASSERT_TRUE(decoder->ReadFrame(frame));
    EXPECT_EQ(frame.Index, 0);
    EXPECT_EQ(frame.Pixels, first.Pixels);
}

TEST(GifDecoderTest, FramesReachingPastTheCanvasAreClipped) {
    std::vector<GifEncodeFrame> frames;
    frames.push_back(testing::SolidFrame(4, 4, Red));
    frames.back().Disposal = GifDisposal::Keep;
    frames.push_back(testing::SolidFrame(2, 2, Blue));
    std::vector<std::uint8_t> bytes = EncodeGif(4, 4, frames);
    // The encoder writes only frames that fit, so the second one is moved afterwards. Its
    // descriptor follows the first frame's data.
    std::vector<std::uint8_t> half = bytes;
    const std::vector<std::uint8_t> secondOnly = [&] {
        std::vector<GifEncodeFrame> one;
        one.push_back(testing::SolidFrame(2, 2, Blue));
        return EncodeGif(4, 4, one);
    }();
    // The one-frame file, from its first frame to its end, holds the same bytes as the tail of the
    // two-frame file. Subtracting that tail's length from the full size gives where the second
    // frame starts. This relies on the encoder writing the frame identically in both files, which
    // the assertion on the image separator below helps to confirm.
    const std::size_t second =
        bytes.size() - (secondOnly.size() - testing::FirstFrameOffset(secondOnly));
    const std::size_t descriptor = second + 8;  // after its 8-byte control block
    ASSERT_EQ(bytes.at(descriptor), 0x2C);

    // With left at 3 the frame covers columns 3 and 4, and the canvas ends at column 3. One blue
    // column is therefore drawn and column 2 stays red.
    testing::PutLittleEndian16(half, descriptor + 1, 3);  // left: half of it off the canvas
    std::vector<GifFrame> decoded = DecodeAll(half);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(At(decoded[1], 3, 0), Blue);
    EXPECT_EQ(At(decoded[1], 2, 0), Red);

    std::vector<std::uint8_t> away = bytes;
    // Such a frame still counts as a frame, but it changes no pixel, so the canvas equals the one
    // before it.
    testing::PutLittleEndian16(away, descriptor + 1, 900);  // wholly off the canvas
    decoded = DecodeAll(away);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[1].Pixels, decoded[0].Pixels);
}

TEST(GifDecoderTest, AFileEndingCleanlyWithoutItsTrailerStillPlays) {
    std::vector<std::uint8_t> bytes = testing::ColourCycleGif(4, 4, 3);
    // The last byte must be the trailer before it is removed, otherwise the test would be cutting
    // into frame data.
    ASSERT_EQ(bytes.back(), 0x3B);
    bytes.pop_back();
    EXPECT_EQ(DecodeAll(bytes).size(), 3u);
}

// Gives the kind of error that opening raised, or nullopt if the file opened. It never reads a
// frame, so whatever it reports was found by Open alone.
std::optional<GifErrorKind> OpenError(const std::vector<std::uint8_t>& bytes,
                                      const GifDecodeLimits& limits = {}) {
    try {
        (void)GifDecoder::Open(bytes, limits);
        return std::nullopt;
    } catch (const GifError& error) {
        // EXPECT is required here, since gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns one.
        EXPECT_FALSE(std::string(error.what()).empty());
        return error.Kind();
    }
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// The size must not exceed the number of bytes, as the end iterator is formed without a check.
std::vector<std::uint8_t> Cut(const std::vector<std::uint8_t>& bytes, std::size_t size) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)};
}

TEST(GifDecoderTest, HostileBytesAreRefusedBeforeAnythingIsDecoded) {
    const std::vector<std::uint8_t> good = testing::ColourCycleGif(8, 8, 4);
    const std::size_t frame = testing::FirstFrameOffset(good);
    const std::size_t descriptor = testing::ImageDescriptorOffset(good);

    std::vector<std::uint8_t> hugeCanvas = good;
    // The canvas width and height are 16-bit little-endian values at offsets 6 and 8, right after
    // the six signature bytes.
    testing::PutLittleEndian16(hugeCanvas, 6, 60000);
    testing::PutLittleEndian16(hugeCanvas, 8, 60000);
    std::vector<std::uint8_t> noCanvas = good;
    testing::PutLittleEndian16(noCanvas, 6, 0);
    std::vector<std::uint8_t> hugeFrame = good;
    // Within the image descriptor the width is at offset 5 and the height at offset 7. The canvas
    // stays 8 x 8, so the refusal has to come from the frame's own size.
    testing::PutLittleEndian16(hugeFrame, descriptor + 5, 5000);
    std::vector<std::uint8_t> emptyFrame = good;
    testing::PutLittleEndian16(emptyFrame, descriptor + 7, 0);
    std::vector<std::uint8_t> badCodeSize = good;
    // The code size follows the 10-byte descriptor and the local colour table, if there is one.
    // Bit 0x80 of the flags says that a table is present, and the low three bits n give 2^(n+1)
    // entries of 3 bytes. For n = 1 that is 3 << 2 = 12 bytes, which puts the code size at
    // descriptor + 22.
    const std::size_t codeSize =
        descriptor + 10 +
        ((good[descriptor + 9] & 0x80) != 0 ? 3u << ((good[descriptor + 9] & 0x07) + 1) : 0u);
    badCodeSize.at(codeSize) = 12;

    // An LZW bomb: a frame of one colour on the largest canvas allowed compresses to a few KiB,
    // so a file of a few hundred KiB promises billions of pixels.
    std::vector<GifEncodeFrame> plain;
    plain.push_back(testing::SolidFrame(2048, 2048, Red));
    const std::vector<std::uint8_t> bomb =
        testing::RepeatFirstFrame(EncodeGif(2048, 2048, plain), 40);
    // Keeps the file small, so that the case is about the pixels it promises and not about its
    // encoded size.
    ASSERT_LT(bomb.size(), 512u * 1024u);

    // Hand-built: a header, a screen without a colour table, a frame without one either.
    const std::vector<std::uint8_t> noColours = {
        'G',  'I', 'F',  '8',  '9', 'a', 2, 0, 2, 0,    0x00, 0, 0,  // screen 2 x 2, no table
        0x2C, 0,   0,    0,    0,   2,   0, 2, 0, 0x00,              // frame 2 x 2, no table
        2,    2,   0x44, 0x01, 0,   0x3B};

    // The limits come last with a default, so only rows that need a tighter limit have to name
    // one.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        GifErrorKind kind;
        GifDecodeLimits limits{};
    };
    // A prefix of the signature counts as Truncated, while bytes that contradict it are NotAGif. A
    // file that ends right after a control block is Truncated too, although one that ends after a
    // complete frame is accepted. The budget charges each frame its own pixels plus the canvas:
    // four 8 x 8 frames cost 4 * (64 + 64) = 512, which is over the 384 allowed in the last row.
    const Case cases[] = {
        {"no bytes", {}, GifErrorKind::NotAGif},
        {"text", Bytes("just some text, not a picture"), GifErrorKind::NotAGif},
        {"a PNG",
         {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13},
         GifErrorKind::NotAGif},
        {"half a signature", Bytes("GIF8"), GifErrorKind::Truncated},
        {"cut in the screen descriptor", Cut(good, 9), GifErrorKind::Truncated},
        {"cut in the looping block", Cut(good, 20), GifErrorKind::Truncated},
        {"cut in the first frame's data", Cut(good, descriptor + 14), GifErrorKind::Truncated},
        {"cut in a later frame", Cut(good, good.size() - 6), GifErrorKind::Truncated},
        {"cut between a control block and its frame", Cut(good, frame + 8),
         GifErrorKind::Truncated},
        {"absurd canvas", hugeCanvas, GifErrorKind::TooLarge},
        {"empty canvas", noCanvas, GifErrorKind::Corrupt},
        {"absurd frame", hugeFrame, GifErrorKind::TooLarge},
        {"empty frame", emptyFrame, GifErrorKind::Corrupt},
        {"LZW code size over 8 bits", badCodeSize, GifErrorKind::Corrupt},
        {"no colour table", noColours, GifErrorKind::Corrupt},
        {"more frames than allowed", testing::RepeatFirstFrame(good, 5000), GifErrorKind::TooLarge},
        {"LZW bomb", bomb, GifErrorKind::TooLarge},
        {"more bytes than allowed", good, GifErrorKind::TooLarge,
         GifDecodeLimits{.MaxEncodedBytes = 64}},
        {"over a smaller budget", good, GifErrorKind::TooLarge,
         GifDecodeLimits{.MaxDecodedPixels = 3 * (64 + 64)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpenError(c.bytes, c.limits), c.kind);
    }
    // The cost of 512 equals the budget here, so the limit is inclusive.
    EXPECT_EQ(OpenError(good, GifDecodeLimits{.MaxDecodedPixels = 4 * (64 + 64)}), std::nullopt)
        << "a file exactly at the budget plays";
}

TEST(GifDecoderTest, BrokenPixelDataFailsTheFrameNotTheProcess) {
    std::vector<std::uint8_t> bytes = testing::ColourCycleGif(16, 16, 3);
    // Keep the blocks' lengths (so the file still walks) but fill the first frame's codes with
    // ones: its first code is past the end of the code table.
    const std::size_t descriptor = testing::ImageDescriptorOffset(bytes);
    std::size_t at = descriptor + 10;
    // A local colour table, when present, lies between the descriptor and the code size and has to
    // be stepped over.
    if ((bytes[descriptor + 9] & 0x80) != 0) {
        at += 3u << ((bytes[descriptor + 9] & 0x07) + 1);
    }
    ++at;  // the code size
    // Pixel data is a chain of sub-blocks, each a length byte followed by that many bytes, closed
    // by a zero length. Filling starts one past the length byte, so the length is still intact
    // when it is used to reach the next block.
    while (bytes.at(at) != 0) {
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at) + 1, bytes[at], 0xFF);
        at += bytes[at] + 1u;
    }
    // Opening succeeds because the chain of blocks is unharmed. The bad codes come to light only
    // when the frame is decompressed.
    auto decoder = GifDecoder::Open(bytes);
    GifFrame frame;
    try {
        decoder->ReadFrame(frame);
        FAIL() << "the broken frame decoded";
    } catch (const GifError& error) {
        EXPECT_EQ(error.Kind(), GifErrorKind::Corrupt) << error.what();
    }
    // Once a frame has failed, the decoder goes on throwing and does not skip to the next frame,
    // whose canvas would depend on the broken one.
    EXPECT_THROW(decoder->ReadFrame(frame), GifError) << "nothing more until Rewind";
}

TEST(GifDecoderTest, FilesAreReadWithinTheirLimit) {
    const testing::ScratchFolder scratch;
    const std::filesystem::path& folder = scratch.Path();
    testing::WriteBytes(folder / "two.gif", testing::ColourCycleGif(4, 4, 2));
    // Returns the error kind, or nullopt on success, and checks that the message names the file.
    // Both returns spell out the optional type because a lambda's deduced return type must be the
    // same in each.
    const auto errorOf = [&](const std::filesystem::path& file, const GifDecodeLimits& limits) {
        try {
            (void)GifDecoder::OpenFile(file, limits);
            return std::optional<GifErrorKind>{};
        } catch (const GifError& error) {
            EXPECT_NE(std::string(error.what()).find(file.filename().string()), std::string::npos)
                << error.what();
            return std::optional<GifErrorKind>{error.Kind()};
        }
    };
    EXPECT_EQ(GifDecoder::OpenFile(folder / "two.gif")->Info().FrameCount, 2);
    EXPECT_EQ(errorOf(folder / "no-such.gif", {}), GifErrorKind::Io);
    // The signature and screen descriptor alone take 13 bytes, so a GIF with two frames cannot fit
    // in 16.
    EXPECT_EQ(errorOf(folder / "two.gif", GifDecodeLimits{.MaxEncodedBytes = 16}),
              GifErrorKind::TooLarge)
        << "a file over the limit is refused before it is read";
}

}  // namespace
}  // namespace platform
