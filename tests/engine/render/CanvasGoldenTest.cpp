// Pictures of the UI as the canvas renderer draws it, compared with their golden images (see
// ExpectMatchesGolden): every kind of image with a mask and an opacity group; texts in two fonts
// with wrapping, alignment and emoji; a world-space canvas behind and in front of a 3D object.

#include "UiGpuTestSupport.h"

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Readback.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/render/UiCamera.h"
#include "engine/scene/Transform.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiObjects.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

using testing::UiGpuTest;

// 16 x 8 pixels: a horizontal ramp of red over a vertical ramp of blue, with a white diagonal, so
// that orientation, cropping and stretching all show.
std::shared_ptr<Texture2D> RampTexture() {
    Image pixels(16, 8, PixelFormat::RGBA8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool diagonal = x / 2 == y;
            pixels.SetPixel(x, y,
                            diagonal ? Rgba8{255, 255, 255, 255}
                                     : Rgba8{static_cast<uint8_t>(40 + x * 13), 60,
                                             static_cast<uint8_t>(40 + y * 26), 255});
        }
    }
    auto texture = Texture2D::FromImage(std::move(pixels));
    texture->SetFilterMode(FilterMode::Point);
    texture->SetWrapMode(TextureWrapMode::Clamp);
    return texture;
}

class CanvasGolden : public UiGpuTest {
protected:
    CanvasGolden() : UiGpuTest(200, 200) {}

    Handle<UiImage> Filled(Rect screen, FillMethod method, int origin, float amount, bool clockwise,
                           Color color) {
        auto image = Box("Filled", screen, nullptr, color)->GetComponent<UiImage>();
        image->SetType(ImageType::Filled);
        image->SetFillMethod(method);
        image->SetFillOrigin(origin);
        image->SetFillAmount(amount);
        image->SetFillClockwise(clockwise);
        return image;
    }
};

TEST_F(CanvasGolden, EveryImageKindWithMaskAndGroup) {
    MakeOrthographicCamera(Color(0.1f, 0.1f, 0.12f, 1));
    auto ramp = RampTexture();
    auto rampSprite = Sprite::Create(ramp, Rect(0, 0, 16, 8));
    auto frame = FramedSprite({230, 230, 240, 255}, {40, 120, 220, 255}, 12, 3);

    // Row 1: simple, simple keeping its 2:1 aspect in a square, sliced stretched wide.
    Box("Simple", Rect(8, 152, 56, 40))->GetComponent<UiImage>()->SetSprite(rampSprite);
    auto aspect = Box("Aspect", Rect(72, 152, 40, 40), nullptr, Color(1, 1, 1, 1));
    aspect->GetComponent<RectTransform>()->SetPivot({0.5f, 0.5f});
    aspect->GetComponent<RectTransform>()->SetAnchoredPosition({92, 172});
    aspect->GetComponent<UiImage>()->SetSprite(rampSprite);
    aspect->GetComponent<UiImage>()->SetPreserveAspect(true);
    auto sliced = Box("Sliced", Rect(120, 152, 72, 40))->GetComponent<UiImage>();
    sliced->SetSprite(frame);
    sliced->SetType(ImageType::Sliced);

    // Row 2: horizontal from the left, vertical from the top, a quarter turn about a corner.
    Filled(Rect(8, 104, 56, 40), FillMethod::Horizontal, static_cast<int>(FillOrigin::Left), 0.6f,
           true, Color(0.9f, 0.4f, 0.2f, 1))
        ->SetSprite(rampSprite);
    Filled(Rect(72, 104, 56, 40), FillMethod::Vertical, static_cast<int>(FillOrigin::Top), 0.4f,
           true, Color(0.3f, 0.8f, 0.3f, 1));
    Filled(Rect(136, 104, 56, 40), FillMethod::Radial90, static_cast<int>(Origin90::TopLeft), 0.5f,
           true, Color(0.9f, 0.8f, 0.2f, 1));

    // Row 3: half turns and full turns, both directions.
    Filled(Rect(8, 56, 56, 40), FillMethod::Radial180, static_cast<int>(Origin180::Bottom), 0.7f,
           false, Color(0.6f, 0.4f, 0.9f, 1));
    Filled(Rect(72, 56, 56, 40), FillMethod::Radial360, static_cast<int>(RadialOrigin::Top), 0.3f,
           true, Color(0.2f, 0.7f, 0.9f, 1));
    Filled(Rect(136, 56, 56, 40), FillMethod::Radial360, static_cast<int>(RadialOrigin::Left), 0.8f,
           false, Color(0.9f, 0.3f, 0.6f, 1))
        ->SetSprite(rampSprite);

    // Row 4: a raw image of the right half of the texture, tinted; a mask cutting a larger
    // child; a group at half alpha over a red square.
    auto raw = Box("Raw", Rect(8, 8, 56, 40), nullptr, std::nullopt)->AddComponent<RawImage>();
    raw->SetTexture(ramp);
    raw->SetUvRect(Rect(0.5f, 0.0f, 0.5f, 1.0f));
    raw->SetColor(Color(1, 1, 0.6f, 1));
    auto masked = Box("Mask", Rect(72, 8, 56, 40), nullptr, Color(0.25f, 0.25f, 0.3f, 1));
    masked->AddComponent<RectMask>();
    Box("Inside", Rect(60, 20, 40, 60), masked.Get(), Color(0.9f, 0.9f, 0.2f, 1));
    Box("Red", Rect(140, 12, 32, 32), nullptr, Color(1, 0, 0, 1));
    auto faded = Box("Faded", Rect(156, 4, 32, 32), nullptr, Color(0, 0.4f, 1, 1));
    faded->AddComponent<CanvasGroup>()->SetAlpha(0.5f);

    Draw();
    testing::ExpectMatchesGolden(ReadPixels(nullptr), "ui-images.png");
}

TEST_F(CanvasGolden, TextsInTwoFontsWrappedAlignedWithEmoji) {
    MakeOrthographicCamera(Color(0.12f, 0.12f, 0.16f, 1));
    Font::SetDefaultFallbackFonts({testing::EmojiFont()});
    auto sans = testing::SansFont();
    auto serif = testing::SerifFont();

    Box("Frame", Rect(6, 110, 188, 84), nullptr, Color(0.2f, 0.22f, 0.3f, 1));
    Label("Wrapped", Rect(8, 112, 184, 80),
          "Stickers, texts and photos placed on real surfaces wrap inside their box.", sans, 14);
    auto title = Label("Title", Rect(8, 76, 184, 30), "Trelk \xF0\x9F\x8E\x89 AR", serif, 22);
    title->SetAlignment(TextAnchor::MiddleCenter);
    title->SetColor(Color(1, 0.85f, 0.3f, 1));

    Box("CutFrame", Rect(8, 8, 90, 62), nullptr, Color(0.25f, 0.2f, 0.2f, 1));
    auto cut = Label("Cut", Rect(8, 8, 90, 62), "one\ntwo\nthree\nfour\nfive", serif, 16);
    cut->SetColor(Color(0.6f, 1, 0.6f, 1));
    auto right = Label("Right", Rect(104, 8, 88, 62), "right\nand low \xF0\x9F\x98\x80", sans, 13);
    right->SetAlignment(TextAnchor::LowerRight);
    right->SetColor(Color(0.5f, 0.8f, 1, 1));

    Draw();
    EXPECT_EQ(cut->PreferredHeight() > 62.0f, true) << "five lines do not fit: the box cuts them";
    testing::ExpectMatchesGolden(ReadPixels(nullptr), "ui-texts.png");
}

TEST_F(CanvasGolden, WorldSpaceCanvasesBehindAndInFrontOfAnObject) {
    auto camera = MakeOrthographicCamera(Color(0.05f, 0.05f, 0.08f, 1));
    camera->SetOrthographic(false);
    camera->SetFieldOfView(60.0f);
    camera->GetTransform().SetPosition({0, 0, -6});

    // An opaque square in the middle, 1 m in front of the far canvas and behind the near one.
    auto square = std::make_shared<Mesh>();
    square->SetVertices({{-1.5f, -1.5f, 0}, {1.5f, -1.5f, 0}, {1.5f, 1.5f, 0}, {-1.5f, 1.5f, 0}});
    square->SetColors(std::vector<Color>(4, Color(0.2f, 0.75f, 0.35f, 1)));
    square->SetTriangles({0, 1, 2, 0, 2, 3});
    auto object = GameObject::Create("Square");
    object->GetTransform().SetRotation(Quaternion::Euler(0, 25, 0));
    object->AddComponent<MeshFilter>(square);
    object->AddComponent<MeshRenderer>()->SetSharedMaterial(Material::Create("Unlit/Color"));

    // A canvas of 300 x 200 units at 1 cm a unit: a panel, a label and a bar.
    auto worldCanvas = [&](const std::string& name, Vector3 position, Color panel) {
        auto made = CreateCanvas(name, RenderMode::WorldSpace);
        made->SetWorldCamera(UiCameraFor(*camera));
        auto& rect = *made->GetComponent<RectTransform>();
        rect.SetSizeDelta({300, 200});
        made->GetTransform().SetPosition(position);
        made->GetTransform().SetLocalScale({0.01f, 0.01f, 0.01f});
        GameObject& root = made->GetGameObject();
        auto background = CreateUiObject("Panel", root);
        background->GetComponent<RectTransform>()->SetSizeDelta({300, 200});
        background->AddComponent<UiImage>()->SetColor(panel);
        auto label = CreateUiObject("Label", root);
        label->GetComponent<RectTransform>()->SetSizeDelta({280, 60});
        label->GetComponent<RectTransform>()->SetAnchoredPosition({0, 50});
        auto text = label->AddComponent<Text>();
        text->SetText(name);
        text->SetFontSize(44);
        text->SetAlignment(TextAnchor::MiddleCenter);
        auto bar = CreateUiObject("Bar", root);
        bar->GetComponent<RectTransform>()->SetSizeDelta({260, 40});
        bar->GetComponent<RectTransform>()->SetAnchoredPosition({0, -50});
        auto fill = bar->AddComponent<UiImage>();
        fill->SetColor(Color(1, 0.6f, 0.1f, 1));
        fill->SetType(ImageType::Filled);
        fill->SetFillMethod(FillMethod::Horizontal);
        fill->SetFillAmount(0.7f);
        return made;
    };
    worldCanvas("Behind", {-1.6f, 1.2f, 1.0f}, Color(0.3f, 0.3f, 0.8f, 1));
    worldCanvas("Front", {1.6f, -1.2f, -1.0f}, Color(0.8f, 0.25f, 0.3f, 0.85f));

    Draw();
    testing::ExpectMatchesGolden(ReadPixels(nullptr), "ui-world.png");
}

}  // namespace
}  // namespace engine
