/*
 * Fixes the memory layout and value rules of Image: tightly packed rows starting with the bottom
 * one, zeroed pixels after construction, and alpha that exists in RGBA8 only. Conversions and
 * refused constructor arguments are checked on top of that.
 */
#include "engine/image/Image.h"

#include "TestImages.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace engine {
namespace {

TEST(Image, RowZeroIsTheBottomRowAndComesFirstInMemory) {
    Image image(3, 2, PixelFormat::RGBA8);
    image.SetPixel(2, 0, Rgba8{1, 2, 3, 4});
    image.SetPixel(0, 1, Rgba8{9, 8, 7, 6});
    EXPECT_EQ(image.RowBytes(), 12u);
    // Pixel (2, 0) starts at byte 2 * 4 = 8 of the first row.
    EXPECT_EQ(std::vector<std::uint8_t>(image.Pixels().begin() + 8, image.Pixels().begin() + 12),
              (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(image.Row(1), image.Pixels().data() + 12);
    EXPECT_EQ(image.Row(1)[0], 9);
    EXPECT_EQ(image.GetPixel(2, 0), (Rgba8{1, 2, 3, 4}));
    EXPECT_EQ(image.GetPixel(1, 1), (Rgba8{0, 0, 0, 0}));
}

TEST(Image, RgbPixelsReadOpaqueAndIgnoreAlphaOnSet) {
    Image image(2, 2, PixelFormat::RGB8);
    // 2 * 2 * 3 = 12 bytes leaves no room for row padding; rows aligned to four bytes would need
    // 16.
    EXPECT_EQ(image.Pixels().size(), 12u);
    image.SetPixel(1, 1, Rgba8{10, 20, 30, 0});
    EXPECT_EQ(image.GetPixel(1, 1), (Rgba8{10, 20, 30, 255}));
    image.Fill(Rgba8{5, 6, 7, 8});
    EXPECT_EQ(image.GetPixel(0, 0), (Rgba8{5, 6, 7, 255}));
}

TEST(Image, ConversionKeepsColoursAndHandlesAlphaAsDocumented) {
    const Image rgb = testing::NoiseImage(7, 3, PixelFormat::RGB8);
    const Image rgba = rgb.ConvertTo(PixelFormat::RGBA8);
    ASSERT_EQ(rgba.Format(), PixelFormat::RGBA8);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(rgba.GetPixel(x, y), rgb.GetPixel(x, y));
        }
    }
    // The first conversion only added alpha 255, so dropping it again must restore the same bytes.
    EXPECT_TRUE(rgba.ConvertTo(PixelFormat::RGB8) == rgb);

    const Image translucent = testing::NoiseImage(4, 4, PixelFormat::RGBA8);
    const Image dropped = translucent.ConvertTo(PixelFormat::RGB8);
    const Rgba8 before = translucent.GetPixel(3, 2);
    EXPECT_EQ(dropped.GetPixel(3, 2), (Rgba8{before.r, before.g, before.b, 255}));
}

TEST(Image, WrongByteCountsAndNegativeSizesAreRefused) {
    // Sixteen bytes fit 2 x 2 RGBA8, as accepted below, but RGB8 needs exactly 12.
    EXPECT_THROW(Image(2, 2, PixelFormat::RGB8, std::vector<std::uint8_t>(16)),
                 std::invalid_argument);
    EXPECT_THROW(Image(-1, 2, PixelFormat::RGBA8), std::invalid_argument);
    EXPECT_NO_THROW(Image(2, 2, PixelFormat::RGBA8, std::vector<std::uint8_t>(16)));
    EXPECT_TRUE(Image().Empty());
}

}  // namespace
}  // namespace engine
