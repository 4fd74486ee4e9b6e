#pragma once
// Renderer-internal: turns a UTF-8 string into shaped glyphs on lines. Characters go to the first
// font of the chain (the font, its fallbacks, the default fallbacks) that has them; each run of
// one font is shaped by HarfBuzz. Lines break at '\n' and, with a width limit, after the last
// space that keeps the line inside it (a word longer than the line breaks between glyphs).
// Everything is in ems: multiply by the font size for local units.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Font;

namespace text {

struct PlacedGlyph {
    Font* font = nullptr;
    uint32_t glyph = 0;
    // Pen position on the baseline, from the line's start.
    float x = 0.0f;
    float y = 0.0f;
};

struct Line {
    std::vector<PlacedGlyph> glyphs;
    // Up to the end of the last glyph that is not a space.
    float width = 0.0f;
};

struct Layout {
    std::vector<Line> lines;
    [[nodiscard]] float Width() const;
};

// Invalid UTF-8 becomes U+FFFD, one per bad byte.
[[nodiscard]] std::u32string DecodeUtf8(std::string_view text);
// The font chain for `primary`: itself, its fallbacks depth first (each font once), then the
// default fallbacks.
[[nodiscard]] std::vector<Font*> FontChain(Font& primary);
// `maxWidth` <= 0: no wrapping.
[[nodiscard]] Layout LayoutText(std::string_view text, Font& primary, float maxWidth);

}  // namespace text
}  // namespace engine
