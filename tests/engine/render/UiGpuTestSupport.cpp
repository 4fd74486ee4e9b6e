/*
 * Builds and takes down the UI around the GPU test runtime and creates the boxes, labels and
 * sprites that tests place on it. SetUp attaches the UI services to the runtime's frame loop, and
 * TearDown removes them before the runtime goes. Elements are placed by screen rectangle under the
 * shared canvas or a given parent.
 */
#include "UiGpuTestSupport.h"

#include "engine/render/Texture2D.h"
#include "engine/render/UiFonts.h"
#include "engine/scene/Transform.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiObjects.h"
#include "tests/engine/ui/UiBoxes.h"

namespace engine::testing {

std::shared_ptr<Font> SansFont() {
    static const std::shared_ptr<Font> font = Font::Load(SansPath);
    return font;
}

std::shared_ptr<Font> SerifFont() {
    static const std::shared_ptr<Font> font = Font::Load(SerifPath);
    return font;
}

std::shared_ptr<Font> EmojiFont() {
    static const std::shared_ptr<Font> font = Font::Load(EmojiPath);
    return font;
}

void UiGpuTest::SetUp() {
    GpuTest::SetUp();
    // A fatal assertion in the base class ends only its own SetUp, so without this check the code
    // below could use a missing runtime.
    if (HasFatalFailure()) {
        return;
    }
    tweens = std::make_unique<TweenManager>(runtime->Loop());
    input = std::make_unique<InputHub>(runtime->Loop(), &touches);
    // The event system refers to the input hub, which must therefore exist first and be released
    // later.
    events = std::make_unique<EventSystem>(runtime->Loop(), *input);
    canvas = CreateCanvas("Canvas");
    UiFonts::SetDefault(SansFont());
}

void UiGpuTest::TearDown() {
    // The default and fallback fonts are static settings and would otherwise carry over into the
    // next test.
    UiFonts::Clear();
    Font::SetDefaultFallbackFonts({});
    // Resetting is harmless when SetUp stopped early, as the pointers are then null.
    events.reset();
    input.reset();
    tweens.reset();
    GpuTest::TearDown();
}

Handle<GameObject> UiGpuTest::Box(const std::string& name, Rect screen, GameObject* parent,
                                  std::optional<Color> color) {
    Handle<GameObject> object =
        BoxAt(parent != nullptr ? *parent : canvas->GetGameObject(), name, screen);
    if (color) {
        object->AddComponent<UiImage>()->SetColor(*color);
    }
    return object;
}

Handle<Text> UiGpuTest::Label(const std::string& name, Rect screen, const std::string& content,
                              const std::shared_ptr<Font>& font, int size, GameObject* parent) {
    // No colour means no image, so only the glyphs are drawn over the parent.
    Handle<GameObject> object = Box(name, screen, parent, std::nullopt);
    Handle<Text> text = object->AddComponent<Text>();
    text->SetFont(font);
    text->SetFontSize(size);
    text->SetText(content);
    return text;
}

std::shared_ptr<Sprite> UiGpuTest::FramedSprite(Rgba8 inside, Rgba8 frame, int size, int border) {
    Image pixels(size, size, PixelFormat::RGBA8);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // With size 8 and border 2, the pixels 2 to 5 in each direction are inside and the
            // rest is frame.
            const bool edge = x < border || y < border || x >= size - border || y >= size - border;
            pixels.SetPixel(x, y, edge ? frame : inside);
        }
    }
    auto texture = Texture2D::FromImage(std::move(pixels));
    texture->SetFilterMode(FilterMode::Point);
    texture->SetWrapMode(TextureWrapMode::Clamp);
    auto sprite =
        Sprite::Create(texture, Rect(0, 0, static_cast<float>(size), static_cast<float>(size)));
    const auto b = static_cast<float>(border);
    sprite->SetBorder({b, b, b, b});
    return sprite;
}

}  // namespace engine::testing
