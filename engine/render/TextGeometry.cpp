/*
 * Measures text and places it into a box, turning the em-based lines of LayoutText into glyph
 * quads in local units. The layout is made once; truncation and alignment then decide which lines
 * are kept and where their baselines lie. Glyph records are fetched last, since fetching them can
 * change the font atlases. Callers convert atlas rectangles with AtlasUv only after placement,
 * when the atlas size is settled.
 */
#include "engine/render/TextGeometry.h"

#include "engine/render/Font.h"
#include "engine/render/FontInternal.h"
#include "engine/render/TextLayout.h"

#include <algorithm>

namespace engine::text {

// Line spacing scales only the steps between baselines. For 3 lines, line height 1.2, ascender
// 0.9, descender -0.3, size 10 and spacing 1, the result is (2 * 1.2 + 0.9 + 0.3) * 10 = 36.
float BlockHeight(const Font& font, int lines, float fontSize, float lineSpacing) {
    if (lines <= 0) {
        return 0.0f;
    }
    return (static_cast<float>(lines - 1) * font.LineHeight() * lineSpacing + font.Ascender() -
            font.Descender()) *
           fontSize;
}

Vector2 PreferredSize(std::string_view text, Font& font, float fontSize, float wrapWidth,
                      float lineSpacing) {
    if (text.empty() || fontSize <= 0.0f) {
        return {0.0f, 0.0f};
    }
    const Layout unwrapped = LayoutText(text, font, 0.0f);
    auto lines = static_cast<int>(unwrapped.lines.size());
    // The second layout supplies only the line count; the width stays that of the unwrapped text.
    // Dividing by the font size gives the limit in ems: 10 units at size 2 are 5 ems.
    if (wrapWidth > 0.0f) {
        lines = static_cast<int>(LayoutText(text, font, wrapWidth / fontSize).lines.size());
    }
    return {unwrapped.Width() * fontSize, BlockHeight(font, lines, fontSize, lineSpacing)};
}

PlacedText PlaceText(std::string_view textUtf8, Font& font, const Placement& p) {
    PlacedText placed;
    if (textUtf8.empty() || p.fontSize <= 0.0f) {
        return placed;
    }
    const float size = p.fontSize;
    const Layout layout =
        LayoutText(textUtf8, font, p.wrapWidth > 0.0f ? p.wrapWidth / size : 0.0f);
    auto lines = static_cast<int>(layout.lines.size());
    if (p.truncate) {
        // Drops lines from the end, possibly all of them. The small tolerance keeps rounding from
        // removing a line that fits exactly.
        while (lines > 0 && BlockHeight(font, lines, size, p.lineSpacing) > p.box.height + 1e-3f) {
            --lines;
        }
    }
    placed.lineCount = lines;
    const std::vector<Font*> chain = FontChain(font);
    const float blockHeight = BlockHeight(font, lines, size, p.lineSpacing);
    const float ascent = font.Ascender() * size;
    float firstBaseline = 0.0f;
    // Y points up, so each case finds the block's top and goes down by the ascent. With a box from
    // 0 to 10, block height 4 and ascent 3, the baselines are 7 for Top, 4 for Middle and 1 for
    // Bottom.
    switch (p.alignY) {
        case VerticalAlign::Top:
            firstBaseline = p.box.YMax() - ascent;
            break;
        case VerticalAlign::Middle:
            firstBaseline = p.box.y + (p.box.height + blockHeight) * 0.5f - ascent;
            break;
        case VerticalAlign::Bottom:
            firstBaseline = p.box.y + blockHeight - ascent;
            break;
    }
    // A full atlas starts over while glyphs are placed, dropping glyphs placed before; then the
    // placement is done once more against the fresh atlas.
    for (int attempt = 0; attempt < 2; ++attempt) {
        placed.quads.clear();
        std::vector<int> resetsBefore;
        resetsBefore.reserve(chain.size());
        // The whole chain is watched, because any of its fonts may supply glyphs and each counts
        // its own restarts.
        for (Font* f : chain) {
            resetsBefore.push_back(f->GetImpl().resets);
        }
        for (int lineIndex = 0; lineIndex < lines; ++lineIndex) {
            const Line& line = layout.lines[static_cast<size_t>(lineIndex)];
            const float x0 = p.box.x + (p.box.width - line.width * size) * p.alignX;
            const float baseline = firstBaseline - static_cast<float>(lineIndex) *
                                                       font.LineHeight() * p.lineSpacing * size;
            for (const PlacedGlyph& glyph : line.glyphs) {
                const GlyphRecord& record = glyph.font->GetImpl().Glyph(glyph.glyph);
                // A glyph without pixels needs no quad; its advance is already part of the
                // positions of the glyphs after it.
                if (record.atlasRect.width == 0) {
                    continue;
                }
                GlyphQuad quad;
                quad.font = glyph.font;
                quad.rect = Rect(x0 + (glyph.x + record.left) * size,
                                 baseline + (glyph.y + record.bottom) * size, record.width * size,
                                 record.height * size);
                quad.atlasRect = record.atlasRect;
                quad.color = record.color;
                placed.quads.push_back(quad);
            }
        }
        bool restarted = false;
        for (size_t i = 0; i < chain.size(); ++i) {
            restarted = restarted || chain[i]->GetImpl().resets != resetsBefore[i];
        }
        if (!restarted) {
            break;
        }
    }
    return placed;
}

Rect AtlasUv(const Font& font, const RectInt& r) {
    const Image& atlas = font.GetImpl().atlasImage;
    // At least 1, so that an empty atlas image does not cause a division by zero.
    const auto w = static_cast<float>(std::max(1, atlas.Width()));
    const auto h = static_cast<float>(std::max(1, atlas.Height()));
    return {static_cast<float>(r.x) / w, static_cast<float>(r.y) / h,
            static_cast<float>(r.width) / w, static_cast<float>(r.height) / h};
}

}  // namespace engine::text
