#pragma once
// Renderer-internal: a laid-out text placed into a box, as glyph quads in the box's units, for
// the world-space TextRenderer and the UI's texts alike. Lines are aligned left, centred or
// right, and the block of lines top, middle or bottom; a truncating box keeps only the lines
// that fit its height whole. Glyphs are rasterised into their font's atlas as they are placed;
// when an atlas fills up and starts over meanwhile, the placement is done once more against the
// fresh atlas, so every quad's atlas rectangle is current when this returns.

#include "engine/base/math.h"
#include "engine/render/Texture.h"

#include <string_view>
#include <vector>

namespace engine {

class Font;

namespace text {

enum class VerticalAlign { Top, Middle, Bottom };

struct Placement {
    Rect box;               // local units
    float fontSize = 1.0f;  // em height in local units
    float alignX = 0.0f;    // 0 left, 0.5 centred, 1 right
    VerticalAlign alignY = VerticalAlign::Top;
    float lineSpacing = 1.0f;  // multiples of the font's line height
    float wrapWidth = 0.0f;    // local units; not positive: no wrapping
    bool truncate = false;     // keep only the lines that fit the box's height
};

struct GlyphQuad {
    Font* font = nullptr;
    Rect rect;           // local units
    RectInt atlasRect;   // pixels of the font's atlas image
    bool color = false;  // a colour glyph (emoji): drawn in its own colours
};

struct PlacedText {
    std::vector<GlyphQuad> quads;
    int lineCount = 0;  // lines shown
};

// Height of `lines` lines from the first line's ascender to the last one's descender.
[[nodiscard]] float BlockHeight(const Font& font, int lines, float fontSize,
                                float lineSpacing = 1.0f);
// The preferred size: the widest line unwrapped, and the height of the lines wrapped at
// `wrapWidth` (no wrapping when not positive). Zero for an empty text.
[[nodiscard]] Vector2 PreferredSize(std::string_view text, Font& font, float fontSize,
                                    float wrapWidth, float lineSpacing = 1.0f);
[[nodiscard]] PlacedText PlaceText(std::string_view text, Font& font, const Placement& placement);
// Texture coordinates of an atlas rectangle against the font's atlas as it is now.
[[nodiscard]] Rect AtlasUv(const Font& font, const RectInt& atlasRect);

}  // namespace text
}  // namespace engine
