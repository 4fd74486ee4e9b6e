/*
 * Checks what ends up on screen when cameras, sprites and materials are combined. Each test builds
 * a scene, calls Step to render it and compares single pixels with expected colours. In the
 * orthographic view world (x, y) lands on pixel (50 + 10x, 50 + 10y) with y upwards, so a sprite
 * at (-2, 2) is centred on pixel (30, 70). The pipeline's frame statistics back up the pixel
 * checks where culling or the number of cameras matters.
 */
#include "GpuTestSupport.h"

#include "engine/render/Camera.h"
#include "engine/render/CameraBackground.h"
#include "engine/render/Material.h"
#include "engine/render/Readback.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Transform.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

using testing::GpuTest;
using testing::SameColor;
using testing::ScreenPixel;

constexpr Rgba8 Blue{0, 0, 255, 255};
constexpr Rgba8 DarkGreen{0, 128, 0, 255};
constexpr Rgba8 Red{255, 0, 0, 255};
constexpr Rgba8 Green{0, 255, 0, 255};
constexpr Rgba8 Yellow{255, 255, 0, 255};
constexpr Rgba8 Magenta{255, 0, 255, 255};

class SceneRender : public GpuTest {
protected:
    // A background whose left half is blue and right half dark green.
    void AddBackground(Camera& camera) {
        auto texture = std::make_shared<Texture2D>(2, 1, TextureFormat::RGB24);
        texture->SetPixel(0, 0, Blue);
        texture->SetPixel(1, 0, DarkGreen);
        // Point sampling keeps a hard edge in the middle of the view. With interpolation, pixel
        // 65, where the blending check needs pure dark green underneath, would be a mix of both
        // texels.
        texture->SetFilterMode(FilterMode::Point);
        texture->SetWrapMode(TextureWrapMode::Clamp);
        // SetPixel changes only the CPU copy; without this upload the background would not show
        // the two colours.
        texture->Apply();
        auto material = Material::Create("Camera/Background");
        material->SetMainTexture(texture);
        camera.GetGameObject().AddComponent<CameraBackground>(material);
    }
};

TEST_F(SceneRender, BackgroundThenSpritesBySortingOrderThenDistance) {
    auto camera = MakeOrthographicCamera();
    AddBackground(*camera);

    // Order beats distance: the red sprite is nearer but the green one has the higher order.
    MakeSprite(SolidSprite(Red), {-3, 0, -1}, 0);
    MakeSprite(SolidSprite(Green), {-2, 0, 1}, 1);
    // Same order: the nearer magenta one covers the farther yellow one, although the yellow one
    // was enabled later.
    MakeSprite(SolidSprite(Magenta), {3, 0, 0}, 5);
    MakeSprite(SolidSprite(Yellow), {2, 0, 2}, 5);
    // Half-transparent cyan over the dark green half.
    MakeSprite(SolidSprite({0, 255, 255, 255}), {1, -3, 0}, 0, Color(1, 1, 1, 0.5f));
    Step();

    EXPECT_TRUE(SameColor(ScreenPixel(5, 50), Blue)) << "background, left";
    EXPECT_TRUE(SameColor(ScreenPixel(95, 50), DarkGreen)) << "background, right";
    EXPECT_TRUE(SameColor(ScreenPixel(18, 50), Red)) << "red alone";
    // Pixel 25 is midway between the sprites' centres at 20 and 30, so both cover it and only the
    // sorting decides its colour.
    EXPECT_TRUE(SameColor(ScreenPixel(25, 50), Green)) << "higher order on top";
    EXPECT_TRUE(SameColor(ScreenPixel(32, 50), Green)) << "green alone";
    EXPECT_TRUE(SameColor(ScreenPixel(75, 50), Magenta)) << "nearer on top";
    EXPECT_TRUE(SameColor(ScreenPixel(68, 50), Yellow)) << "yellow alone";
    // Blending at alpha 0.5 gives green 0.5 * 255 + 0.5 * 128 = 191.5 and blue 0.5 * 255 = 127.5;
    // red is 0 in both layers.
    EXPECT_TRUE(SameColor(ScreenPixel(65, 20), {0, 191, 127, 255})) << "blended";
}

TEST_F(SceneRender, SpritesOnLayersOutsideTheCullingMaskAreNotDrawn) {
    auto camera = MakeOrthographicCamera();
    AddBackground(*camera);
    constexpr int HiddenLayer = 8;
    // The mask holds one bit per layer. Clearing bit 8 alone leaves the other layers drawn, the
    // yellow sprite's included.
    camera->SetCullingMask(~(1 << HiddenLayer));
    auto hidden = MakeSprite(SolidSprite(Red), {-2, 2, 0});
    hidden->SetLayer(HiddenLayer);
    MakeSprite(SolidSprite(Yellow), {2, 2, 0});
    Step();

    EXPECT_TRUE(SameColor(ScreenPixel(30, 70), Blue)) << "culled sprite";
    EXPECT_TRUE(SameColor(ScreenPixel(70, 70), Yellow)) << "sprite on a drawn layer";
    // The count shows that the red sprite was left out by culling, not merely painted over.
    EXPECT_EQ(pipeline->LastFrameStats().culledRenderers, 1);

    // All bits set: layer 8 is drawn again without touching the sprite.
    camera->SetCullingMask(~0);
    Step();
    EXPECT_TRUE(SameColor(ScreenPixel(30, 70), Red)) << "mask includes the layer again";
}

TEST_F(SceneRender, PerspectiveCameraDrawsFarSpritesFirst) {
    auto object = GameObject::Create("Camera");
    object->GetTransform().SetPosition({0, 0, -5});
    auto camera = object->AddComponent<Camera>();
    // At 90 degrees half the visible height equals the distance: 5 units at z = 0 and 8 units at z
    // = 3. Pixel row 30 is 20 of 50 pixels below the centre, which is 3.2 units down on the green
    // sprite's plane, inside its half height of 4, but 2 units down on the red one's plane.
    camera->SetFieldOfView(90);
    // Both cover the centre; the nearer one (z = 0) must win whatever the enabling order.
    for (bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst ? "near enabled first" : "far enabled first");
        Handle<GameObject> nearSprite;
        Handle<GameObject> farSprite;
        if (nearFirst) {
            nearSprite = MakeSprite(SolidSprite(Red), {0, 0, 0});
            farSprite = MakeSprite(SolidSprite(Green, 8), {0, 0, 3});
        } else {
            farSprite = MakeSprite(SolidSprite(Green, 8), {0, 0, 3});
            nearSprite = MakeSprite(SolidSprite(Red), {0, 0, 0});
        }
        Step();
        EXPECT_TRUE(SameColor(ScreenPixel(50, 50), Red));
        // 8 units at 8 m from a 90-degree camera: half the view; the edge shows the far one.
        EXPECT_TRUE(SameColor(ScreenPixel(50, 30), Green));
        // Both sprites must be gone before the next pass, or the first pair would still cover the
        // centre and hide a wrong order in the second.
        Object::DestroyImmediate(nearSprite);
        Object::DestroyImmediate(farSprite);
    }
}

TEST_F(SceneRender, CameraWithTargetTextureDrawsIntoIt) {
    constexpr int SpriteLayer = 3;
    auto screenCamera = MakeOrthographicCamera(Color::Blue());
    // The sprite's layer is hidden from the screen camera only, so red on screen would mean that
    // the texture camera's picture had leaked there.
    screenCamera->SetCullingMask(~(1 << SpriteLayer));

    auto target = std::make_shared<RenderTexture>(32, 32, 24);
    auto textureCamera = MakeOrthographicCamera(Color(0.5f, 0.5f, 0.5f, 1));
    textureCamera->SetTargetTexture(target);
    textureCamera->SetDepth(-1);
    // The size follows the target as soon as it is set, before a frame is drawn.
    EXPECT_EQ(textureCamera->PixelWidth(), 32);
    auto sprite = MakeSprite(SolidSprite(Red), {0, 0, 0});
    sprite->SetLayer(SpriteLayer);
    Step();

    Image picture = ReadPixels(target.get());
    ASSERT_EQ(picture.Width(), 32);
    EXPECT_TRUE(SameColor(picture.GetPixel(16, 16), Red)) << "sprite in the texture";
    // The clear value 0.5 is 127.5 of 255, stored as 128. Pixel (2, 2) is near the corner, away
    // from the sprite in the middle.
    EXPECT_TRUE(SameColor(picture.GetPixel(2, 2), {128, 128, 128, 255}))
        << "texture's clear colour";
    EXPECT_TRUE(SameColor(ScreenPixel(50, 50), Blue)) << "the screen camera does not see it";
    EXPECT_EQ(pipeline->LastFrameStats().cameras, 2);
}

TEST_F(SceneRender, PropertyBlocksTintOneRendererOfASharedMaterial) {
    auto camera = MakeOrthographicCamera();
    auto shared = Material::Create("Sprites/Default");
    auto left = MakeSprite(SolidSprite({255, 255, 255, 255}), {-2, 0, 0});
    auto right = MakeSprite(SolidSprite({255, 255, 255, 255}), {2, 0, 0});
    left->GetComponent<SpriteRenderer>()->SetSharedMaterial(shared);
    right->GetComponent<SpriteRenderer>()->SetSharedMaterial(shared);
    MaterialPropertyBlock block;
    block.SetColor("_BaseColor", Color(1, 0, 0, 1));
    // The block belongs to this renderer alone. Tinting the shared material instead would turn the
    // left sprite red too.
    right->GetComponent<SpriteRenderer>()->SetPropertyBlock(block);
    Step();

    EXPECT_TRUE(SameColor(ScreenPixel(30, 50), {255, 255, 255, 255}));
    EXPECT_TRUE(SameColor(ScreenPixel(70, 50), Red));
    // The override must not be written back into the material that both renderers use.
    EXPECT_EQ(shared->GetColor(), Color::White());
}

}  // namespace
}  // namespace engine
