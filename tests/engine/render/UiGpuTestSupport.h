#pragma once
// The headless GPU runtime with the UI on it: tweens, scripted touches, the input hub and an
// event system on the same frame loop as the render pipeline, a screen-space canvas at scale 1
// (canvas units are screen pixels), the fonts of Debian's packages and helpers that place UI
// elements by screen rectangle.

#include "GpuTestSupport.h"

#include "engine/input/InputHub.h"
#include "engine/input/ScriptedTouches.h"
#include "engine/render/Font.h"
#include "engine/render/Sprite.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiImage.h"

#include <memory>
#include <string>

namespace engine::testing {

inline const char* const SansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const SerifPath = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
inline const char* const EmojiPath = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

// Loaded once per process: each Font has its own glyph atlas, which tests share.
std::shared_ptr<Font> SansFont();
std::shared_ptr<Font> SerifFont();
std::shared_ptr<Font> EmojiFont();

class UiGpuTest : public GpuTest {
protected:
    UiGpuTest(int width, int height) : GpuTest(width, height) {}

    void SetUp() override;
    void TearDown() override;

    // An object covering `screen` (pixels) under `parent` (the canvas when null), anchored at the
    // parent's lower-left corner, with an image of `color` unless `color` is empty.
    Handle<GameObject> Box(const std::string& name, Rect screen, GameObject* parent = nullptr,
                           std::optional<Color> color = Color::White());
    // A text over `screen` in `font` at `size` pixels.
    Handle<Text> Label(const std::string& name, Rect screen, const std::string& content,
                       const std::shared_ptr<Font>& font, int size, GameObject* parent = nullptr);
    // A sprite of one colour with a border of another `border` pixels wide (for slicing).
    static std::shared_ptr<Sprite> FramedSprite(Rgba8 inside, Rgba8 frame, int size, int border);
    // Steps frames until the UI was drawn with what the scene holds now (one frame: the pipeline
    // builds the canvases in the frame it draws them).
    void Draw() { Step(); }

    std::unique_ptr<TweenManager> tweens;
    ScriptedTouches touches;
    std::unique_ptr<InputHub> input;
    std::unique_ptr<EventSystem> events;
    Handle<Canvas> canvas;
};

}  // namespace engine::testing
