/*
 * Turns UTF-8 text into lines of positioned glyphs. LayoutText decodes the string, splits it into
 * paragraphs at newlines, and has ShapeParagraph divide each into runs of one font and shape them
 * with HarfBuzz. It then breaks the shaped glyphs greedily into lines. FontChain sets the order in
 * which fonts are tried, and its first entry must be the primary font, since characters found
 * nowhere fall back to index 0. Positions and widths stay in ems throughout, so the layout does
 * not depend on the font size.
 */
#include "engine/render/TextLayout.h"

#include "engine/render/Font.h"
#include "engine/render/FontInternal.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace engine::text {

namespace {

// Glyphs from these characters allow a break after them and do not extend the line's measured
// width.
bool IsSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x00A0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200A);
}

// Characters that belong to the run around them rather than choosing a font of their own:
// joiners, variation selectors, emoji modifiers and combining marks. Spaces choose their own, so
// that a space after an emoji is the text font's space, not the emoji font's (an emoji wide).
bool JoinsCurrentRun(char32_t c) {
    if (c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) ||
        (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F)) {
        return true;
    }
    // Keeping a combining mark in its base character's run lets HarfBuzz position the two
    // together; in separate fonts they would be shaped apart.
    hb_unicode_general_category_t category =
        hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
    return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK;
}

// Advance and offsets are in ems. `space` is recorded during shaping because a glyph index no
// longer tells which character it came from.
struct ShapedGlyph {
    Font* font;
    uint32_t glyph;
    float advance;
    float offsetX;
    float offsetY;
    bool space;
};

std::vector<ShapedGlyph> ShapeParagraph(const std::u32string& paragraph,
                                        const std::vector<Font*>& chain, hb_buffer_t* buffer) {
    std::vector<ShapedGlyph> shaped;
    if (paragraph.empty()) {
        return shaped;
    }
    // Itemise into runs of one font.
    std::vector<size_t> fontOf(paragraph.size(), 0);
    size_t current = 0;
    // Guards the paragraph's start: a joining mark there has no run to join and must choose a font
    // like other characters.
    bool haveCurrent = false;
    for (size_t i = 0; i < paragraph.size(); ++i) {
        char32_t c = paragraph[i];
        if (haveCurrent && JoinsCurrentRun(c)) {
            fontOf[i] = current;
            continue;
        }
        size_t chosen = 0;  // nobody has it: the primary font's missing-glyph box
        // Glyph index 0 means the font lacks the character, so the earliest font in the chain that
        // has it wins.
        for (size_t f = 0; f < chain.size(); ++f) {
            if (chain[f]->GetImpl().GlyphIndex(c) != 0) {
                chosen = f;
                break;
            }
        }
        fontOf[i] = chosen;
        current = chosen;
        haveCurrent = true;
    }
    size_t start = 0;
    // Takes the longest stretch with the same font each time: font indices 0, 0, 1, 0 give three
    // runs.
    while (start < paragraph.size()) {
        size_t end = start + 1;
        while (end < paragraph.size() && fontOf[end] == fontOf[start]) {
            ++end;
        }
        Font* font = chain[fontOf[start]];
        Font::Impl& impl = font->GetImpl();
        hb_buffer_clear_contents(buffer);
        // The whole paragraph is passed with the run marked by offset and length. HarfBuzz thus
        // sees the neighbouring characters as context, and cluster values index the paragraph
        // rather than the run.
        hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(paragraph.data()),
                            static_cast<int>(paragraph.size()), static_cast<unsigned int>(start),
                            static_cast<int>(end - start));
        // Clearing the buffer also dropped the direction, script and language, so they are guessed
        // anew for each run.
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(impl.hbFont, buffer, nullptr, 0);
        unsigned int count = 0;
        hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        auto em = static_cast<float>(impl.unitsPerEm);
        for (unsigned int g = 0; g < count; ++g) {
            char32_t source = paragraph[std::min<size_t>(infos[g].cluster, paragraph.size() - 1)];
            // After shaping, `codepoint` holds a glyph index, not a character. Dividing by the
            // units per em turns an advance of 1024 in a 2048-unit font into 0.5.
            shaped.push_back({font, infos[g].codepoint,
                              static_cast<float>(positions[g].x_advance) / em,
                              static_cast<float>(positions[g].x_offset) / em,
                              static_cast<float>(positions[g].y_offset) / em, IsSpace(source)});
        }
        start = end;
    }
    return shaped;
}

}  // namespace

float Layout::Width() const {
    float widest = 0.0f;
    for (const Line& line : lines) {
        widest = std::max(widest, line.width);
    }
    return widest;
}

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or
        // an impossible lead byte.
        int length = byte < 0x80           ? 1
                     : (byte >> 5) == 0x6  ? 2
                     : (byte >> 4) == 0xE  ? 3
                     : (byte >> 3) == 0x1E ? 4
                                           : 0;
        char32_t c = 0;
        // Also rejects a sequence cut off by the end of the text, before its missing bytes are
        // read.
        bool valid = length > 0 && i + static_cast<size_t>(length) <= text.size();
        if (valid) {
            // The mask strips the length bits from the lead byte, 0xFF >> 4 = 0x0F for three
            // bytes. E2 82 AC then grows from 0x2 to 0x82 to 0x20AC.
            c = length == 1 ? byte : byte & (0xFF >> (length + 1));
            for (int k = 1; k < length; ++k) {
                auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
                if ((next & 0xC0) != 0x80) {
                    valid = false;
                    break;
                }
                c = (c << 6) | (next & 0x3F);
            }
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        static constexpr char32_t MinOf[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (c < MinOf[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) {
            valid = false;
        }
        if (!valid) {
            out.push_back(0xFFFD);
            // Steps over one byte only, so a good character after a broken lead byte survives: E2
            // 41 gives U+FFFD and then 'A'.
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<size_t>(length);
    }
    return out;
}

// The result holds plain pointers and does not keep the fonts alive.
std::vector<Font*> FontChain(Font& primary) {
    std::vector<Font*> chain;
    std::unordered_set<Font*> seen;
    std::function<void(Font*)> add = [&](Font* font) {
        // Fonts may name each other as fallbacks; the set ends such cycles and keeps each font at
        // its first, highest-priority place.
        if (font == nullptr || !seen.insert(font).second) {
            return;
        }
        chain.push_back(font);
        for (const auto& fallback : font->FallbackFonts()) {
            add(fallback.get());
        }
    };
    add(&primary);
    for (const auto& fallback : Font::DefaultFallbackFonts()) {
        add(fallback.get());
    }
    return chain;
}

Layout LayoutText(std::string_view textUtf8, Font& primary, float maxWidth) {
    Layout layout;
    std::u32string text = DecodeUtf8(textUtf8);
    std::vector<Font*> chain = FontChain(primary);
    hb_buffer_t* buffer = hb_buffer_create();
    size_t paragraphStart = 0;
    // `<=` lets the text end with an empty paragraph: "a\n" gives two lines, and an empty string
    // gives one.
    while (paragraphStart <= text.size()) {
        size_t paragraphEnd = text.find(U'\n', paragraphStart);
        if (paragraphEnd == std::u32string::npos) {
            paragraphEnd = text.size();
        }
        std::u32string paragraph = text.substr(paragraphStart, paragraphEnd - paragraphStart);
        // Removes the carriage return of a CRLF ending, so that it is not shaped as a glyph.
        if (!paragraph.empty() && paragraph.back() == U'\r') {
            paragraph.pop_back();
        }
        std::vector<ShapedGlyph> shaped = ShapeParagraph(paragraph, chain, buffer);

        // Greedy breaking over the shaped glyphs.
        Line line;
        float pen = 0.0f;
        int lastSpace = -1;  // index in line.glyphs after which the line may break
        std::vector<bool> spaces;
        std::vector<float> advances;
        // Closes a line with its first `count` glyphs. It reads the shared `spaces` and
        // `advances`, so it must run before these are replaced by the next line's.
        auto finish = [&](Line& done, size_t count) {
            float width = 0.0f;
            for (size_t i = 0; i < count; ++i) {
                if (!spaces[i]) {
                    width = std::max(width, done.glyphs[i].x + advances[i]);
                }
            }
            done.glyphs.resize(count);
            done.width = width;
            layout.lines.push_back(std::move(done));
        };
        for (const ShapedGlyph& g : shaped) {
            // Spaces may hang past the limit without causing a break. A line takes at least one
            // glyph, so a glyph wider than the limit still gets placed.
            bool overflows = maxWidth > 0.0f && !g.space && pen + g.advance > maxWidth + 1e-5f &&
                             !line.glyphs.empty();
            if (overflows) {
                Line next;
                std::vector<bool> nextSpaces;
                std::vector<float> nextAdvances;
                size_t keep = line.glyphs.size();
                // Glyphs after the last space move to the next line. With limit 5 and advances of
                // 1, "ab cdef" overflows at 'e': 'c' moves from 3 to 0, 'd' to 1, and the pen
                // drops from 5 to 2, where 'e' goes.
                if (lastSpace >= 0) {
                    keep = static_cast<size_t>(lastSpace) + 1;
                    // The next line starts where the first glyph after the space would be
                    // drawn: at the pen when the space is the line's last glyph.
                    float shift = keep < line.glyphs.size() ? line.glyphs[keep].x : pen;
                    for (size_t i = keep; i < line.glyphs.size(); ++i) {
                        PlacedGlyph moved = line.glyphs[i];
                        moved.x -= shift;
                        next.glyphs.push_back(moved);
                        nextSpaces.push_back(spaces[i]);
                        nextAdvances.push_back(advances[i]);
                    }
                    pen -= shift;
                } else {
                    // No space to break after, so the word is split here and the current glyph
                    // starts the next line.
                    pen = 0.0f;
                }
                finish(line, keep);
                line = std::move(next);
                spaces = std::move(nextSpaces);
                advances = std::move(nextAdvances);
                // The glyphs carried over all came after the last space, so the new line has no
                // break point yet.
                lastSpace = -1;
            }
            line.glyphs.push_back({g.font, g.glyph, pen + g.offsetX, g.offsetY});
            spaces.push_back(g.space);
            advances.push_back(g.advance);
            if (g.space) {
                lastSpace = static_cast<int>(line.glyphs.size()) - 1;
            }
            pen += g.advance;
        }
        // Runs for an empty paragraph too, which keeps blank lines in the layout.
        finish(line, line.glyphs.size());
        spaces.clear();
        advances.clear();
        // Steps past the newline; without one, this exceeds the text size and ends the loop.
        paragraphStart = paragraphEnd + 1;
    }
    hb_buffer_destroy(buffer);
    return layout;
}

}  // namespace engine::text
