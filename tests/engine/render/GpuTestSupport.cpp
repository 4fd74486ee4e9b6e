#include "GpuTestSupport.h"

#include "engine/base/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/EglPlatform.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/GraphicsError.h"
#include "engine/render/Readback.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Transform.h"

#include <cstdlib>

namespace engine {

std::ostream& operator<<(std::ostream& os, const Rgba8& pixel) {
    return os << "(" << int(pixel.r) << ", " << int(pixel.g) << ", " << int(pixel.b) << ", "
              << int(pixel.a) << ")";
}

namespace testing {

void GpuTest::SetUp() {
    _savedWidth = Screen::width();
    _savedHeight = Screen::height();
    Screen::SetResolution(ScreenWidth, ScreenHeight);
    try {
        if (!GraphicsDevice::Exists()) {
            GraphicsDevice::Install(EglPlatform::CreateHeadless(ScreenWidth, ScreenHeight));
        }
    } catch (const GraphicsError& error) {
        FAIL() << "No GLES 3 context for the renderer tests (" << ToString(error.Kind())
               << "): " << error.what();
    }
    runtime = std::make_unique<Runtime>();
    pipeline = std::make_unique<RenderPipeline>(runtime->Loop());
}

void GpuTest::TearDown() {
    pipeline.reset();
    runtime.reset();
    Screen::SetResolution(_savedWidth, _savedHeight);
}

Handle<Camera> GpuTest::MakeOrthographicCamera(Color background) {
    auto object = GameObject::Create("Camera");
    object->SetTag("MainCamera");
    object->transform().SetPosition({0, 0, -10});
    auto camera = object->AddComponent<Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(5.0f);
    camera->SetBackgroundColor(background);
    return camera;
}

std::shared_ptr<Sprite> GpuTest::SolidSprite(Rgba8 color, int units) {
    auto texture = std::make_shared<Texture2D>(units, units);
    Image pixels(units, units, PixelFormat::RGBA8);
    pixels.Fill(color);
    texture->SetPixels(pixels);
    texture->SetFilterMode(FilterMode::Point);
    texture->Apply();
    return Sprite::Create(texture, Rect(0, 0, static_cast<float>(units), static_cast<float>(units)),
                          {0.5f, 0.5f}, 1.0f);
}

Handle<GameObject> GpuTest::MakeSprite(const std::shared_ptr<Sprite>& sprite, Vector3 position,
                                       int sortingOrder, Color tint) {
    auto object = GameObject::Create("Sprite");
    object->transform().SetPosition(position);
    auto renderer = object->AddComponent<SpriteRenderer>();
    renderer->SetSprite(sprite);
    renderer->SetSortingOrder(sortingOrder);
    renderer->SetColor(tint);
    return object;
}

Rgba8 ScreenPixel(int x, int y) {
    return ReadPixels(nullptr, {x, y, 1, 1}).GetPixel(0, 0);
}

::testing::AssertionResult SameColor(Rgba8 actual, Rgba8 expected, int tolerance) {
    auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (near(actual.r, expected.r) && near(actual.g, expected.g) && near(actual.b, expected.b) &&
        near(actual.a, expected.a)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}

}  // namespace testing
}  // namespace engine
