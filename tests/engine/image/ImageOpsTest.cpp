/*
 * Checks Resize and Crop against pictures whose results can be worked out beforehand: constant
 * fills, gradients, a two-pixel ramp and blocks whose pixels hold their own coordinates. Resize
 * must also treat both directions of an axis alike and give identical bytes whichever thread pool
 * does the work. Bad sizes and blocks must end in an ImageError of the matching kind. Coordinates
 * are bottom-up, so (0, 0) is the lower left pixel.
 */
#include "engine/image/ImageError.h"
#include "engine/image/ImageOps.h"

#include "TestImages.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace engine {
namespace {

using testing::NoiseImage;

struct SizeCase {
    int fromWidth;
    int fromHeight;
    int toWidth;
    int toHeight;
};

// Gives text such as "1000x250 -> 432x108", which SCOPED_TRACE adds to a failure so the size at
// fault can be told from the others in the loop.
std::string Describe(const SizeCase& c) {
    return std::to_string(c.fromWidth) + "x" + std::to_string(c.fromHeight) + " -> " +
           std::to_string(c.toWidth) + "x" + std::to_string(c.toHeight);
}

// The pairs mix directions on purpose: {100, 10, 13, 77} shrinks the width while it enlarges the
// height, and {64, 64, 1, 1} and {1, 1, 5, 4} reach the single-pixel ends.
const SizeCase ResizeCases[] = {
    {1000, 250, 432, 108}, {7, 5, 64, 33},   {100, 10, 13, 77},  {1, 1, 5, 4},
    {64, 64, 1, 1},        {3, 300, 300, 3}, {2048, 16, 512, 4},
};

TEST(Resize, ConstantImageStaysConstant) {
    for (PixelFormat format : {PixelFormat::RGBA8, PixelFormat::RGB8}) {
        for (const SizeCase& c : ResizeCases) {
            SCOPED_TRACE(Describe(c));
            Image source(c.fromWidth, c.fromHeight, format);
            // Alpha 77 is kept in RGBA8 only; RGB8 has no room for it, and the expected image gets
            // the same Fill, so the comparison holds for both formats.
            source.Fill(Rgba8{201, 7, 128, 77});
            const Image result = Resize(source, c.toWidth, c.toHeight);
            ASSERT_EQ(result.Width(), c.toWidth);
            ASSERT_EQ(result.Height(), c.toHeight);
            ASSERT_EQ(result.Format(), format);
            Image expected(c.toWidth, c.toHeight, format);
            expected.Fill(Rgba8{201, 7, 128, 77});
            // Equality is exact, so filter weights whose rounded sum missed one would show up
            // here, for example as 200 instead of 201.
            EXPECT_TRUE(result == expected);
        }
    }
}

// Red rises left to right, green bottom to top, blue falls left to right.
Image Gradient(int width, int height) {
    // Both sides must be at least 2, because the divisors are width - 1 and height - 1. The ends
    // are exact (0 and 255); steps between them truncate, so with width 10 the pixel at x = 1 gets
    // 255 / 9 = 28.
    Image image(width, height, PixelFormat::RGBA8);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto r = static_cast<std::uint8_t>(x * 255 / (width - 1));
            const auto g = static_cast<std::uint8_t>(y * 255 / (height - 1));
            image.SetPixel(x, y, Rgba8{r, g, static_cast<std::uint8_t>(255 - r), 255});
        }
    }
    return image;
}

// The channels are promoted to int before the subtraction, so a negative difference survives until
// std::abs. Taking the maximum makes a tolerance apply to each channel separately.
int LargestChannelDifference(Rgba8 a, Rgba8 b) {
    return std::max(
        {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

TEST(Resize, GradientKeepsItsCornerPixels) {
    // Enlarging: the outer output centres lie beyond the outer source centres, so the corners are
    // copied exactly. Shrinking a smooth gradient: they land within a fraction of a source pixel.
    const struct {
        SizeCase size;
        // For 1000 -> 432 the first output centre is at 0.5 * 1000 / 432 - 0.5 = 0.66 source
        // pixels. Green climbs about 1.02 per row over 250 rows, so the corner moves by roughly
        // 0.7, within the tolerance of 1.
        int tolerance;
    } cases[] = {{{2, 2, 9, 7}, 0},
                 {{10, 6, 37, 41}, 0},
                 {{1000, 250, 432, 108}, 1},
                 {{512, 512, 128, 128}, 1}};
    for (const auto& testCase : cases) {
        const SizeCase& c = testCase.size;
        SCOPED_TRACE(Describe(c));
        const Image source = Gradient(c.fromWidth, c.fromHeight);
        const Image result = Resize(source, c.toWidth, c.toHeight);
        const int sx = c.fromWidth - 1;
        const int sy = c.fromHeight - 1;
        const int rx = c.toWidth - 1;
        const int ry = c.toHeight - 1;
        EXPECT_LE(LargestChannelDifference(result.GetPixel(0, 0), source.GetPixel(0, 0)),
                  testCase.tolerance);
        EXPECT_LE(LargestChannelDifference(result.GetPixel(rx, 0), source.GetPixel(sx, 0)),
                  testCase.tolerance);
        EXPECT_LE(LargestChannelDifference(result.GetPixel(0, ry), source.GetPixel(0, sy)),
                  testCase.tolerance);
        EXPECT_LE(LargestChannelDifference(result.GetPixel(rx, ry), source.GetPixel(sx, sy)),
                  testCase.tolerance);
    }
}

TEST(Resize, InterpolatesBetweenPixelCentres) {
    // Output centres of 2 -> 4 sit at source x = -0.25, 0.25, 0.75, 1.25 (the outer two clamp).
    Image source(2, 1, PixelFormat::RGB8);
    // Pixel (0, 0) keeps the zeros of a new image, so each expected value is simply a fraction of
    // this pixel.
    source.SetPixel(1, 0, Rgba8{255, 100, 4, 255});
    const Image result = Resize(source, 4, 1);
    EXPECT_EQ(result.GetPixel(0, 0), (Rgba8{0, 0, 0, 255}));
    // At x = 0.25 a quarter of the right pixel is taken: 63.75 rounds to 64, 25 and 1 are exact.
    EXPECT_EQ(result.GetPixel(1, 0), (Rgba8{64, 25, 1, 255}));
    // At x = 0.75 it is three quarters: 191.25 rounds to 191, then 75 and 3.
    EXPECT_EQ(result.GetPixel(2, 0), (Rgba8{191, 75, 3, 255}));
    EXPECT_EQ(result.GetPixel(3, 0), (Rgba8{255, 100, 4, 255}));
}

// A picture and its mirror image resize to mirror images: no half-pixel shift.
TEST(Resize, MirroredSourceGivesMirroredResult) {
    const Image source = NoiseImage(101, 37, PixelFormat::RGBA8, 5);
    Image mirrored(101, 37, PixelFormat::RGBA8);
    for (int y = 0; y < 37; ++y) {
        for (int x = 0; x < 101; ++x) {
            // Both axes are reversed at once, so a shift along either one breaks the match below.
            mirrored.SetPixel(100 - x, 36 - y, source.GetPixel(x, y));
        }
    }
    // 101 -> 43 shrinks and 37 -> 80 enlarges, which puts both directions of scaling into one
    // comparison.
    const Image a = Resize(source, 43, 80);
    const Image b = Resize(mirrored, 43, 80);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 43; ++x) {
            // Rounding halves up can differ by one between the two directions.
            ASSERT_LE(LargestChannelDifference(a.GetPixel(x, y), b.GetPixel(42 - x, 79 - y)), 1)
                << x << ", " << y;
        }
    }
}

TEST(Resize, ResultDoesNotDependOnThePoolSize) {
    ThreadPool single(1);
    ThreadPool many(12);
    // Without this check a pool that started more workers than asked would make the comparison
    // below meaningless.
    ASSERT_EQ(single.WorkerCount(), 1);
    for (PixelFormat format : {PixelFormat::RGBA8, PixelFormat::RGB8}) {
        for (const SizeCase& c : {SizeCase{1000, 250, 432, 108}, SizeCase{300, 200, 777, 555}}) {
            SCOPED_TRACE(Describe(c));
            const Image source = NoiseImage(c.fromWidth, c.fromHeight, format, 9);
            const Image one = Resize(source, c.toWidth, c.toHeight, single);
            const Image all = Resize(source, c.toWidth, c.toHeight, many);
            ASSERT_EQ(one.Width(), c.toWidth);
            ASSERT_EQ(one.Height(), c.toHeight);
            EXPECT_TRUE(one == all);
            // The overload without a pool argument has to agree with the explicit pools too.
            EXPECT_TRUE(Resize(source, c.toWidth, c.toHeight) == one);
        }
    }
}

TEST(Resize, EmptySourcesAndSizesBelowOneAreRefused) {
    const Image source = NoiseImage(4, 4, PixelFormat::RGB8);
    for (const auto& [width, height] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-3, 2}}) {
        try {
            (void)Resize(source, width, height);
            // Reached only if nothing was thrown. ADD_FAILURE does not leave the test, so the
            // remaining sizes are still tried.
            ADD_FAILURE() << width << " x " << height << " accepted";
        } catch (const ImageError& error) {
            EXPECT_EQ(error.Kind(), ImageErrorKind::InvalidArgument);
        }
    }
    // The target size is valid here, so only the empty source can cause the refusal.
    EXPECT_THROW((void)Resize(Image(), 2, 2), ImageError);
}

TEST(Crop, PicksTheBlockCountedFromTheBottomLeft) {
    Image source(10, 8, PixelFormat::RGBA8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
            // Red holds x and green holds y, so a cropped pixel tells where it came from.
            source.SetPixel(
                x, y, Rgba8{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0, 255});
        }
    }
    // Covers columns 3 to 6 and rows 2 to 6 of the source.
    const Image block = Crop(source, 3, 2, 4, 5);
    ASSERT_EQ(block.Width(), 4);
    ASSERT_EQ(block.Height(), 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(block.GetPixel(x, y), (Rgba8{static_cast<std::uint8_t>(3 + x),
                                                   static_cast<std::uint8_t>(2 + y), 0, 255}));
        }
    }
    // Repeats the check with three-byte pixels, on a strip that runs up to the last column.
    const Image bottomStrip = Crop(source.ConvertTo(PixelFormat::RGB8), 0, 0, 10, 1);
    EXPECT_EQ(bottomStrip.GetPixel(9, 0), (Rgba8{9, 0, 0, 255}));
    EXPECT_TRUE(Crop(source, 0, 0, 10, 8) == source);
}

TEST(Crop, BlocksReachingOutsideTheImageAreRefused) {
    const Image source = NoiseImage(10, 8, PixelFormat::RGB8);
    const struct {
        // {9, 0, 2, 1} and {0, 7, 1, 2} overshoot by a single pixel (9 + 2 > 10, 7 + 2 > 8). With
        // INT_MAX the sum of offset and extent does not fit an int, so a bounds check that added
        // them as ints would overflow.
        int x, y, width, height;
    } cases[] = {{-1, 0, 2, 2}, {0, -1, 2, 2}, {9, 0, 2, 1},       {0, 7, 1, 2},
                 {0, 0, 0, 3},  {0, 0, 3, 0},  {1, 1, INT_MAX, 1}, {INT_MAX, 0, 1, 1}};
    for (const auto& c : cases) {
        try {
            (void)Crop(source, c.x, c.y, c.width, c.height);
            ADD_FAILURE() << c.x << ", " << c.y << ", " << c.width << ", " << c.height;
        } catch (const ImageError& error) {
            EXPECT_EQ(error.Kind(), ImageErrorKind::OutOfBounds);
            // The message has to name the size of the source image.
            EXPECT_NE(std::string(error.what()).find("10 x 8"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace engine
