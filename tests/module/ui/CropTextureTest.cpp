// Cropping a rectangle out of a picture.

#include "engine/render/Texture2D.h"
#include "module/ui/UIUtils.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace trelk {
namespace {

// Gives each pixel a colour that encodes its own coordinates, so (2, 1) becomes {2, 1, 7, 255} and
// a shifted or flipped crop is noticed. Coordinates must stay below 256 to remain distinct.
engine::Rgba8 Marker(int x, int y) {
    return {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7, 255};
}

TEST(CropTextureTest, TheCropHoldsThePixelsOfItsRectangleFromTheBottomLeft) {
    engine::Texture2D source(8, 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            source.SetPixel(x, y, Marker(x, y));
        }
    }
    // Starts at x 2, y 1 with width 5 and height 3, so it covers columns 2 to 6 and rows 1 to 3 of
    // the source.
    const auto cropped = UIUtils::CropTexture(source, 2, 1, 5, 3);
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->Width(), 5);
    EXPECT_EQ(cropped->Height(), 3);
    EXPECT_EQ(cropped->Format(), engine::TextureFormat::RGBA32);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Crop pixel (0, 0) must be source pixel (2, 1), and the last one, (4, 2), must be (6,
            // 3).
            EXPECT_EQ(cropped->GetPixel(x, y), Marker(x + 2, y + 1)) << x << "," << y;
        }
    }
}

TEST(CropTextureTest, TheFormatIsKept) {
    engine::Texture2D source(4, 4, engine::TextureFormat::RGB24);
    source.SetPixel(3, 3, {9, 8, 7, 255});
    // The last pixel of a 4 by 4 picture: 3 + 1 equals the size, so a rectangle touching the edge
    // is still accepted.
    const auto cropped = UIUtils::CropTexture(source, 3, 3, 1, 1);
    EXPECT_EQ(cropped->Format(), engine::TextureFormat::RGB24);
    EXPECT_EQ(cropped->GetPixel(0, 0), (engine::Rgba8{9, 8, 7, 255}));
}

TEST(CropTextureTest, RectanglesOutsideThePictureAreRefused) {
    engine::Texture2D source(4, 4);
    struct Case {
        int x, y, width, height;
    };
    // In order: no width, a negative height, a negative x, past the right edge (3 + 2 > 4), past
    // the top (3 + 2 > 4), and wider than the whole picture.
    for (const Case c : {Case{0, 0, 0, 1}, Case{0, 0, 1, -1}, Case{-1, 0, 2, 2}, Case{3, 0, 2, 2},
                         Case{0, 3, 1, 2}, Case{0, 0, 5, 4}}) {
        EXPECT_THROW((void)UIUtils::CropTexture(source, c.x, c.y, c.width, c.height),
                     std::invalid_argument)
            << c.x << "," << c.y << " " << c.width << "x" << c.height;
    }
}

}  // namespace
}  // namespace trelk
