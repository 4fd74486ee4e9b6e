/*
 * Builds a fixed scene for rendering benchmarks at a 1080 x 2340 screen: a camera with a picture
 * behind it, fifty overlapping layers of sprites and ten lines of text. The screen and graphics
 * device are set up in the constructor's initialiser list, before its body creates textures and
 * materials. The body then places the objects and steps the runtime once.
 */
#include "PhoneScene.h"

#include "engine/base/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraBackground.h"
#include "engine/render/EglPlatform.h"
#include "engine/render/Font.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

#include <string>

namespace bench {

using namespace engine;

namespace {
// The resolution comes first because the headless device takes its size from Screen. A device that
// already exists is kept as it is. The result is always true and serves only to let the call
// initialise a member.
bool InstallPhoneScreen() {
    Screen::SetResolution(1080, 2340);
    if (!GraphicsDevice::Exists()) {
        GraphicsDevice::Install(EglPlatform::CreateHeadless(Screen::Width(), Screen::Height()));
    }
    return true;
}
}  // namespace

// Draws an opaque disc on a transparent ground. The seed shifts red and sets blue, and both wrap
// at 256: seed 200 gives a blue of 600 - 512 = 88.
std::shared_ptr<Texture2D> Pattern(int size, uint8_t seed) {
    Image image(size, size, PixelFormat::RGBA8);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Squared distances avoid a root. For size 256 the limit is 16384, so (128, 1) with
            // 16129 is inside and (128, 0) with exactly 16384 is not.
            bool inside =
                (x - size / 2) * (x - size / 2) + (y - size / 2) * (y - size / 2) < size * size / 4;
            image.SetPixel(
                x, y,
                {static_cast<uint8_t>(x * 255 / size + seed), static_cast<uint8_t>(y * 255 / size),
                 static_cast<uint8_t>(seed * 3), static_cast<uint8_t>(inside ? 255 : 0)});
        }
    }
    auto texture = Texture2D::FromImage(std::move(image));
    texture->Apply();
    return texture;
}

PhoneScene::PhoneScene() : installed(InstallPhoneScreen()) {
    auto cameraObject = GameObject::Create("Camera");
    cameraObject->SetTag("MainCamera");
    cameraObject->GetTransform().SetPosition({0, 0, -10});
    auto camera = cameraObject->AddComponent<Camera>();
    camera->SetFieldOfView(60);
    auto background = Material::Create("Camera/Background");
    background->SetMainTexture(Pattern(512, 40));
    cameraObject->AddComponent<CameraBackground>(background);

    // Five pictures serve all fifty sprites, so renderers share textures.
    std::vector<std::shared_ptr<Sprite>> sprites;
    for (int i = 0; i < 5; ++i) {
        auto texture = Pattern(256, static_cast<uint8_t>(i * 50));
        sprites.push_back(Sprite::Create(texture, Rect(0, 0, 256, 256), {0.5f, 0.5f}, 100));
    }
    for (int i = 0; i < 50; ++i) {
        auto object = GameObject::Create("Sprite");
        // Five columns by ten rows; i / 5 must stay an integer division to give the row. Object 17
        // lands in column 2, row 3, at about (0, -1.7, 0.9).
        object->GetTransform().SetPosition({static_cast<float>(i % 5) * 1.6f - 3.2f,
                                            static_cast<float>(i / 5) * 1.1f - 5.0f,
                                            static_cast<float>(i % 7) * 0.3f});
        auto renderer = object->AddComponent<SpriteRenderer>();
        renderer->SetSprite(sprites[static_cast<size_t>(i) % sprites.size()]);
        // Order repeats every 4 objects and depth every 7, so the two do not follow each other.
        renderer->SetSortingOrder(i % 4);
    }
    auto font = Font::Load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    for (int i = 0; i < 10; ++i) {
        auto object = GameObject::Create("Text");
        object->GetTransform().SetPosition({0, static_cast<float>(i) - 4.5f, -1});
        auto text = object->AddComponent<TextRenderer>();
        text->SetFont(font);
        text->SetFontSize(0.35f);
        text->SetRectSize({5, 1});
        text->SetAlignment(TextAlignment::Center);
        text->SetText("Trelk text sticker " + std::to_string(i));
        // Above the sprites' highest order, which is 3.
        text->SetSortingOrder(10);
        // Kept in creation order: texts[i] is the line at y = i - 4.5.
        texts.push_back(text);
    }
    runtime.Step();  // shaders compiled, textures and glyphs uploaded
}

}  // namespace bench
