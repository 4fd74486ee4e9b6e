/*
 * Checks that textures keep their CPU and GPU copies in step as promised, and that sprites derive
 * correct bounds from them. Pixel edits go to the CPU copy, Apply uploads it and DownloadPixels
 * reads the GPU side back, so comparing the two shows where data was lost or changed. Tests that
 * upload, draw or read targets use the GPU fixture, while image decoding and sprite geometry are
 * checked without it. Refused input is expected to throw and, for a loaded picture, to leave the
 * texture as it was.
 */
#include "GpuTestSupport.h"

#include "engine/image/ImageCodec.h"
#include "engine/image/ImageError.h"
#include "engine/render/Graphics.h"
#include "engine/render/GraphicsError.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Transform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

namespace engine {
namespace {

using testing::GpuTest;
using testing::SameColor;

// Every pixel different, alpha included, so that a row or channel mix-up shows.
Image PatternImage(int width, int height, PixelFormat format) {
    Image image(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The casts wrap modulo 256 in larger images. Pixels stay distinct up to 256 x 256,
            // since 31 and 19 are odd: green identifies the row, and red then identifies the
            // column. Pixel (2, 3) becomes (41, 93, 232, 81).
            image.SetPixel(x, y,
                           {static_cast<uint8_t>(x * 19 + y), static_cast<uint8_t>(y * 31),
                            static_cast<uint8_t>(255 - x * 7 - y * 3),
                            static_cast<uint8_t>(40 + x * 13 + y * 5)});
        }
    }
    return image;
}

class TextureGpu : public GpuTest {};

TEST_F(TextureGpu, ApplyUploadsWhatTheCpuCopyHolds) {
    // Odd widths: RGB rows are not multiples of four bytes.
    struct Case {
        TextureFormat format;
        int width;
        int height;
    };
    // A row of 13 RGB pixels takes 39 bytes and a row of one takes 3, so a transfer that assumes
    // rows padded to four bytes would shift the later rows. The RGBA cases serve as a comparison.
    for (Case c : {Case{TextureFormat::RGBA32, 13, 7}, Case{TextureFormat::RGB24, 13, 7},
                   Case{TextureFormat::RGB24, 1, 5}, Case{TextureFormat::RGBA32, 64, 33}}) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << " x " << c.height
                     << (c.format == TextureFormat::RGB24 ? " RGB24" : " RGBA32"));
        Texture2D texture(c.width, c.height, c.format);
        texture.SetPixels(PatternImage(c.width, c.height, ToPixelFormat(c.format)));
        texture.Apply();
        EXPECT_EQ(texture.DownloadPixels(), texture.GetImage());
    }
}

TEST_F(TextureGpu, PixelEditsReachTheGpuOnlyWithApply) {
    Texture2D texture(4, 4);
    texture.SetPixels(PatternImage(4, 4, PixelFormat::RGBA8));
    texture.Apply();
    // Keeps the uploaded state for comparison, because the CPU copy is about to differ from it.
    Image applied = texture.GetImage();

    texture.SetPixel(2, 3, {1, 2, 3, 4});
    // The GPU still has the old pixel while GetPixel below already returns the new one.
    EXPECT_EQ(texture.DownloadPixels(), applied);
    EXPECT_EQ(texture.GetPixel(2, 3), (Rgba8{1, 2, 3, 4}));

    texture.Apply();
    EXPECT_EQ(texture.DownloadPixels().GetPixel(2, 3), (Rgba8{1, 2, 3, 4}));
}

TEST_F(TextureGpu, NoLongerReadableKeepsTheGpuPixelsOnly) {
    Texture2D texture(3, 2, TextureFormat::RGB24);
    Image pattern = PatternImage(3, 2, PixelFormat::RGB8);
    texture.SetPixels(pattern);
    // The second argument gives up the CPU copy after the upload. From then on reading or editing
    // it throws, and only a download can return the pixels.
    texture.Apply(false, true);
    EXPECT_FALSE(texture.IsReadable());
    EXPECT_THROW((void)texture.GetImage(), std::logic_error);
    EXPECT_THROW(texture.SetPixel(0, 0, {}), std::logic_error);
    EXPECT_EQ(texture.DownloadPixels(), pattern);
}

TEST_F(TextureGpu, ReadPixelsCopiesTheActiveTargetIntoTheCpuCopy) {
    auto source = std::make_shared<Texture2D>(1, 1);
    source->SetPixel(0, 0, {10, 200, 30, 255});
    source->Apply();
    RenderTexture target(8, 8, 0);
    // Stretching a single texel over the target gives all 64 pixels the same known colour.
    ASSERT_TRUE(Graphics::Blit(source, &target));

    Texture2D texture(6, 6);
    RenderTexture::SetActive(&target);
    // Copies the 4 x 4 block starting at (2, 2) of the active target to (1, 2) in the texture,
    // which therefore has to be active during the call.
    texture.ReadPixels({2, 2, 4, 4}, 1, 2);
    RenderTexture::SetActive(nullptr);

    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            // The block covers x from 1 to 4 and y from 2 to 5, ending exactly at the texture's
            // top row. Pixels outside it must keep their initial zeros.
            bool inside = x >= 1 && x < 5 && y >= 2 && y < 6;
            Rgba8 expected = inside ? Rgba8{10, 200, 30, 255} : Rgba8{0, 0, 0, 0};
            EXPECT_EQ(texture.GetPixel(x, y), expected) << "at " << x << ", " << y;
        }
    }
    EXPECT_THROW(texture.ReadPixels({0, 0, 4, 4}, 3, 3), GraphicsError);
}

TEST_F(TextureGpu, DestroyedTexturesAreSkippedByRenderers) {
    auto camera = MakeOrthographicCamera(Color::Black());
    auto sprite = SolidSprite({255, 0, 0, 255}, 4);
    MakeSprite(sprite, {0, 0, 0});
    Step();
    EXPECT_TRUE(SameColor(testing::ScreenPixel(50, 50), {255, 0, 0, 255}));

    // The renderer still holds the sprite, and the sprite its texture, so the next frame meets a
    // texture without GPU data. It must show the clear colour instead of failing.
    sprite->GetTexture()->Destroy();
    Step();
    EXPECT_TRUE(SameColor(testing::ScreenPixel(50, 50), {0, 0, 0, 255}));
}

TEST(Texture2D, LoadImageTakesTheDecodedPictureAndRefusesOtherBytes) {
    Image pattern = PatternImage(5, 3, PixelFormat::RGBA8);
    Texture2D texture(1, 1, TextureFormat::RGB24);
    // The picture decides size and format: the 1 x 1 RGB24 texture becomes 5 x 3 RGBA32, so alpha
    // survives too.
    texture.LoadImage(EncodePng(pattern));
    EXPECT_EQ(texture.Width(), 5);
    EXPECT_EQ(texture.Height(), 3);
    EXPECT_EQ(texture.Format(), TextureFormat::RGBA32);
    EXPECT_EQ(texture.GetImage(), pattern);

    const std::vector<uint8_t> notAnImage = {'n', 'o', 't', ' ', 'a', 'n',
                                             ' ', 'i', 'm', 'a', 'g', 'e'};
    EXPECT_THROW(texture.LoadImage(notAnImage), ImageError);
    EXPECT_EQ(texture.GetImage(), pattern) << "a refused picture changes nothing";
}

TEST(Sprite, BoundsFollowRectPivotAndPixelsPerUnit) {
    struct Case {
        Rect rect;
        Vector2 pivot;
        float pixelsPerUnit;
        Vector3 center;
        Vector3 size;
    };
    // The centre is (0.5 - pivot) * size in units. In the last case 40 / 20 gives 2 units, so x =
    // 0.25 * 2 = 0.5 and y = -0.25 * 2 = -0.5. The rectangle's origin in the texture has no
    // influence, and the depth is 0.2 throughout.
    const Case cases[] = {
        {{0, 0, 100, 50}, {0.5f, 0.5f}, 100, {0, 0, 0}, {1, 0.5f, 0.2f}},
        {{10, 20, 64, 32}, {0, 0}, 32, {1, 0.5f, 0}, {2, 1, 0.2f}},
        {{0, 0, 200, 100}, {1, 1}, 100, {-1, -0.5f, 0}, {2, 1, 0.2f}},
        {{8, 8, 40, 40}, {0.25f, 0.75f}, 20, {0.5f, -0.5f, 0}, {2, 2, 0.2f}},
    };
    auto texture = std::make_shared<Texture2D>(256, 128);
    for (const Case& c : cases) {
        auto sprite = Sprite::Create(texture, c.rect, c.pivot, c.pixelsPerUnit);
        Bounds bounds = sprite->GetBounds();
        EXPECT_TRUE(ApproxEqual(bounds.center, c.center)) << bounds;
        EXPECT_TRUE(ApproxEqual(bounds.Size(), c.size)) << bounds;
        // The pivot is given as a fraction but reported in pixels within the rectangle: 0.25 and
        // 0.75 of 40 become 10 and 30.
        EXPECT_TRUE(
            ApproxEqual(sprite->Pivot(), {c.pivot.x * c.rect.width, c.pivot.y * c.rect.height}));
    }
}

TEST(Sprite, RefusesRectanglesOutsideTheTextureAndBadScales) {
    auto texture = std::make_shared<Texture2D>(64, 32);
    struct Case {
        const char* what;
        Rect rect;
        float pixelsPerUnit;
    };
    // The first two rectangles overshoot the 64 x 32 texture slightly: 40 + 30 = 70 and 20 + 13 =
    // 33. A zero scale would mean dividing by zero when sizes are converted to units.
    const Case cases[] = {
        {"past the right edge", {40, 0, 30, 10}, 100}, {"past the top edge", {0, 20, 10, 13}, 100},
        {"negative origin", {-1, 0, 10, 10}, 100},     {"empty", {0, 0, 0, 10}, 100},
        {"zero pixels per unit", {0, 0, 10, 10}, 0},
    };
    for (const Case& c : cases) {
        try {
            (void)Sprite::Create(texture, c.rect, {0.5f, 0.5f}, c.pixelsPerUnit);
            // Records the failure without ending the loop, so the remaining cases are still
            // checked.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const GraphicsError& error) {
            EXPECT_EQ(error.Kind(), GraphicsErrorKind::InvalidArgument) << c.what;
        }
    }
    EXPECT_THROW((void)Sprite::Create(nullptr, {0, 0, 1, 1}), GraphicsError);
}

TEST_F(TextureGpu, SpriteRendererBoundsAreTheSpriteBoundsInWorldSpace) {
    auto texture = std::make_shared<Texture2D>(64, 64);
    auto sprite = Sprite::Create(texture, {0, 0, 64, 32}, {0, 0}, 32);  // 2 x 1 units
    auto object = GameObject::Create("Sprite");
    object->GetTransform().SetPosition({1, 2, 3});
    object->GetTransform().SetLocalScale({2, 2, 2});
    auto renderer = object->AddComponent<SpriteRenderer>();
    // Without a sprite the bounds shrink to a point at the object's position.
    EXPECT_TRUE(ApproxEqual(renderer->GetBounds().Size(), Vector3::Zero()));
    EXPECT_TRUE(ApproxEqual(renderer->GetBounds().center, {1, 2, 3}));

    renderer->SetSprite(sprite);
    // The pivot is the lower-left corner, so the local centre is (1, 0.5, 0). Scaled by 2 and
    // moved by (1, 2, 3) it becomes (3, 3, 3), and the size doubles likewise.
    EXPECT_TRUE(ApproxEqual(renderer->GetBounds().center, {3, 3, 3})) << renderer->GetBounds();
    EXPECT_TRUE(ApproxEqual(renderer->GetBounds().Size(), {4, 2, 0.4f})) << renderer->GetBounds();
}

}  // namespace
}  // namespace engine
