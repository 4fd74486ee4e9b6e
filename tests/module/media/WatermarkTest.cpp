/*
 * Checks the arithmetic and the blending of the watermark drawn onto a captured picture. Each test
 * asks PlaceWatermark for a rectangle, which carries a fits flag beside its position and size; the
 * first two then pass it to ScaleWatermark and to CompositeWatermark, which changes the capture in
 * place. Image rows count from the bottom, so the 60-pixel margin at the top is measured down from
 * the greatest y.
 */
#include "module/media/Watermark.h"

#include <gtest/gtest.h>

#include <string>

namespace trelk {
namespace {

using engine::Image;
using engine::PixelFormat;
using engine::Rgba8;

Image Filled(int width, int height, PixelFormat format, Rgba8 color) {
    Image image(width, height, format);
    image.Fill(color);
    return image;
}

TEST(Watermark, PhoneCaptureGetsA432By108WatermarkSixtyPixelsFromTheTopLeft) {
    Image capture = Filled(1080, 2340, PixelFormat::RGBA8, {0, 0, 0, 255});
    const Image watermark = Filled(1000, 250, PixelFormat::RGBA8, {250, 20, 10, 255});
    // The width is 0.4 x 1080 = 432, and the height keeps the 1000:250 shape: 432 / 4 = 108. The
    // rectangle covers x 60 to 491 and y 2172 to 2279.
    const WatermarkPlacement placement = PlaceWatermark(1080, 2340, 1000, 250);
    ASSERT_TRUE(placement.fits);
    EXPECT_EQ(placement.width, 432);
    EXPECT_EQ(placement.height, 108);

    CompositeWatermark(capture, ScaleWatermark(watermark, placement), placement);
    const Rgba8 red{250, 20, 10, 255};
    const Rgba8 black{0, 0, 0, 255};
    const int top = 2340 - 1 - 60;  // bottom-up row of the first row below the 60-pixel margin
    // Corners inside, and the pixels just outside each edge.
    EXPECT_EQ(capture.GetPixel(60, top), red);
    // The last column is 60 + 432 - 1 and the lowest row is 2279 - 107 = 2172; one pixel further
    // on either side must still be black.
    EXPECT_EQ(capture.GetPixel(60 + 431, top - 107), red);
    EXPECT_EQ(capture.GetPixel(59, top), black);
    EXPECT_EQ(capture.GetPixel(60, top + 1), black);
    EXPECT_EQ(capture.GetPixel(60 + 432, top), black);
    EXPECT_EQ(capture.GetPixel(60, top - 108), black);
}

TEST(Watermark, BlendingFollowsTheWatermarksAlphaAndLeavesTheCaptureOpaque) {
    struct Case {
        const char* name;
        Rgba8 capture;
        Rgba8 watermark;
        Rgba8 expected;
    };
    // Worked values: 200 x 128 / 255 is about 100 over black. In the last case alpha 51 is one
    // fifth, so red becomes 10 x 0.8 + 255 x 0.2 = 59, while the alpha ends at 255.
    const Case cases[] = {
        {"half alpha over black gives half the colour",
         {0, 0, 0, 255},
         {200, 100, 40, 128},
         {100, 50, 20, 255}},
        {"opaque replaces", {9, 9, 9, 255}, {200, 100, 40, 255}, {200, 100, 40, 255}},
        {"clear keeps the capture's colour",
         {9, 80, 200, 255},
         {200, 100, 40, 0},
         {9, 80, 200, 255}},
        {"a transparent capture pixel becomes opaque",
         {10, 20, 30, 0},
         {255, 255, 255, 51},
         {59, 67, 75, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image capture = Filled(300, 400, PixelFormat::RGBA8, c.capture);
        const WatermarkPlacement placement = PlaceWatermark(300, 400, 100, 25);
        ASSERT_TRUE(placement.fits);
        CompositeWatermark(
            capture, ScaleWatermark(Filled(100, 25, PixelFormat::RGBA8, c.watermark), placement),
            placement);
        EXPECT_EQ(capture.GetPixel(placement.x + 3, placement.y + 2), c.expected);
        // One pixel left of the rectangle the capture is unchanged, alpha included, so the last
        // case still has alpha 0 there.
        EXPECT_EQ(capture.GetPixel(placement.x - 1, placement.y), c.capture);
    }
    // An RGB capture keeps its format.
    Image rgb = Filled(300, 400, PixelFormat::RGB8, {0, 0, 0, 255});
    const WatermarkPlacement placement = PlaceWatermark(300, 400, 100, 25);
    CompositeWatermark(
        rgb, ScaleWatermark(Filled(100, 25, PixelFormat::RGBA8, {200, 0, 0, 128}), placement),
        placement);
    EXPECT_EQ(rgb.Format(), PixelFormat::RGB8);
    EXPECT_EQ(rgb.GetPixel(placement.x, placement.y), (Rgba8{100, 0, 0, 255}));
}

TEST(Watermark, CapturesTooSmallForTheWatermarkAndItsMarginsGetNone) {
    struct Case {
        int width;
        int height;
        bool fits;
    };
    // With a 1000 x 250 watermark: the width fits while 60 + trunc(0.4 w) <= w, the height while
    // 60 + (trunc(0.4 w) / 4) <= h; tiny widths scale it to nothing.
    const Case cases[] = {
        {1080, 168, true}, {1080, 167, false}, {99, 2000, true}, {98, 2000, false},
        {100, 70, true},   {100, 69, false},   {9, 100, false},  {1, 1, false},
    };
    // For 99 pixels the width is trunc(39.6) = 39 and 60 + 39 just fits; for 98 it is again 39,
    // and 99 exceeds 98.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const WatermarkPlacement placement = PlaceWatermark(c.width, c.height, 1000, 250);
        EXPECT_EQ(placement.fits, c.fits);
        if (placement.fits) {
            EXPECT_GE(placement.y, 0);
            EXPECT_LE(placement.x + placement.width, c.width);
            // y is the bottom edge, so the margin is added above the rectangle's top edge.
            EXPECT_LE(placement.y + placement.height + WatermarkMargin, c.height);
        }
    }
}

}  // namespace
}  // namespace trelk
