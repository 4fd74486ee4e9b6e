/*
 * Exercises EncodeJpeg and DecodeJpeg as a pair and, where a pair could hide a shared mistake,
 * against TurboJPEG called directly. JPEG is lossy, so pixels are compared through a mean error or
 * a tolerance rather than for equality. Decoded images are expected in RGB8 whatever went in.
 */
#include "engine/image/ImageCodec.h"
#include "engine/image/ImageError.h"

#include "TestImages.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <memory>

namespace engine {
namespace {

using testing::MeanAbsoluteError;
using testing::PhotoLikeImage;

// Lets unique_ptr release a TurboJPEG handle even when a failed ASSERT returns from the test
// early.
struct TjDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

TEST(JpegCodec, RoundTripAtDefaultQualityStaysClose) {
    // Neither 321 nor 207 is a multiple of 8, so the blocks at the right and lower edges of the
    // file are only partly covered.
    const Image original = PhotoLikeImage(321, 207, PixelFormat::RGB8);
    const Image decoded = DecodeJpeg(EncodeJpeg(original));
    ASSERT_EQ(decoded.Width(), 321);
    ASSERT_EQ(decoded.Height(), 207);
    ASSERT_EQ(decoded.Format(), PixelFormat::RGB8);
    EXPECT_LT(MeanAbsoluteError(decoded, original), 2.0);
}

TEST(JpegCodec, DefaultQualityIs75AndHigherQualityIsCloser) {
    const Image original = PhotoLikeImage(256, 160, PixelFormat::RGB8);
    const std::vector<std::uint8_t> byDefault = EncodeJpeg(original);
    // Equal bytes, not just equal sizes, show that leaving out the argument means 75.
    EXPECT_EQ(byDefault, EncodeJpeg(original, 75));
    const std::vector<std::uint8_t> high = EncodeJpeg(original, 95);
    const std::vector<std::uint8_t> low = EncodeJpeg(original, 30);
    const double defaultError = MeanAbsoluteError(DecodeJpeg(byDefault), original);
    const double highError = MeanAbsoluteError(DecodeJpeg(high), original);
    const double lowError = MeanAbsoluteError(DecodeJpeg(low), original);
    EXPECT_LT(highError, defaultError);
    EXPECT_LT(defaultError, lowError);
    EXPECT_GT(high.size(), byDefault.size());
}

TEST(JpegCodec, RgbaInputLosesOnlyItsAlpha) {
    const Image original = PhotoLikeImage(64, 48, PixelFormat::RGBA8);
    const Image decoded = DecodeJpeg(EncodeJpeg(original, 90));
    ASSERT_EQ(decoded.Format(), PixelFormat::RGB8);
    // The original is brought to RGB8 first so that both sides have the same format.
    EXPECT_LT(MeanAbsoluteError(decoded, original.ConvertTo(PixelFormat::RGB8)), 2.0);
}

// TurboJPEG's plain (top-down) decode of our file: the image's bottom row is the file's last.
TEST(JpegCodec, RowsAreFlippedAtTheFileBoundary) {
    Image image(16, 32, PixelFormat::RGB8);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Rows 0 to 15 are the lower half; the upper 16 rows keep the zeros of a new image and
            // so are black.
            image.SetPixel(x, y, Rgba8{255, 255, 255, 255});  // bottom half white
        }
    }
    const std::vector<std::uint8_t> file = EncodeJpeg(image, 90);
    TjHandle handle(tjInitDecompress());
    std::vector<std::uint8_t> topDown(16 * 32 * 3);
    // Pitch 0 means tightly packed rows, and without flags TurboJPEG puts the file's top row
    // first.
    ASSERT_EQ(tjDecompress2(handle.get(), file.data(), file.size(), topDown.data(), 16, 0, 32,
                            TJPF_RGB, 0),
              0);
    // Offset of column 8 in file row 2. Rows 2 and 29 stay well away from the edge in the middle,
    // where compression smears the colours.
    EXPECT_LT(topDown[(2 * 16 + 8) * 3], 10);    // near the top: black
    EXPECT_GT(topDown[(29 * 16 + 8) * 3], 245);  // near the bottom: white

    const Image decoded = DecodeJpeg(file);
    // The decoder flips the rows back, so row 2 is white again.
    EXPECT_GT(decoded.GetPixel(8, 2).r, 245);
    EXPECT_LT(decoded.GetPixel(8, 29).r, 10);
}

TEST(JpegCodec, GreyFilesComeOutAsRgb) {
    std::vector<std::uint8_t> grey(24 * 8);
    for (std::size_t i = 0; i < grey.size(); ++i) {
        // Each row is the same ramp from 0 to 230 in steps of 10, so column 12 holds 120.
        grey[i] = static_cast<std::uint8_t>((i % 24) * 10);
    }
    TjHandle handle(tjInitCompress());
    // A null pointer and size 0 make tjCompress2 allocate the buffer itself, so it has to be given
    // back with tjFree once copied.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(handle.get(), grey.data(), 24, 0, 8, TJPF_GRAY, &buffer, &size,
                          TJSAMP_GRAY, 95, 0),
              0);
    const std::vector<std::uint8_t> file(buffer, buffer + size);
    tjFree(buffer);

    const Image decoded = DecodeJpeg(file);
    ASSERT_EQ(decoded.Format(), PixelFormat::RGB8);
    const Rgba8 pixel = decoded.GetPixel(12, 3);
    EXPECT_EQ(pixel.r, pixel.g);
    EXPECT_EQ(pixel.g, pixel.b);
    EXPECT_NEAR(pixel.r, 120, 4);
}

TEST(JpegCodec, QualityOutsideOneToHundredIsRefused) {
    const Image image = PhotoLikeImage(8, 8, PixelFormat::RGB8);
    // 0 and 101 are the nearest values outside the accepted range.
    for (int quality : {0, -5, 101}) {
        try {
            (void)EncodeJpeg(image, quality);
            ADD_FAILURE() << "quality " << quality << " accepted";
        } catch (const ImageError& error) {
            EXPECT_EQ(error.Kind(), ImageErrorKind::InvalidArgument);
        }
    }
}

}  // namespace
}  // namespace engine
