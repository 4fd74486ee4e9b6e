/*
 * Stores what a text shows and how, and hands its measuring to one shared ITextMeasure. Setters
 * compare first and call MarkChanged only for a real change, so setting the same value repeatedly
 * costs no update. The UTF-8 helpers stand apart and work on code points.
 */
#include "engine/ui/Text.h"

#include "engine/base/log.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Not owned: the installed object must stay alive until it is replaced or cleared.
const ITextMeasure* g_measure = nullptr;

// UTF-8 continuation bytes have the form 10xxxxxx.
bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}
}  // namespace

// Counts the bytes that start a code point, so "é", stored as C3 A9, counts once. The input is not
// validated.
size_t Utf8Length(std::string_view text) {
    size_t count = 0;
    for (unsigned char byte : text) {
        if (!IsContinuation(byte)) {
            ++count;
        }
    }
    return count;
}

// Cuts just before the first code point beyond the limit, never inside one. For "aéb" and 2, the
// byte at index 3 starts the third code point, so the first three bytes are returned. A limit past
// the end returns the whole text.
std::string Utf8Prefix(std::string_view text, size_t codePoints) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsContinuation(static_cast<unsigned char>(text[i]))) {
            if (seen == codePoints) {
                return std::string(text.substr(0, i));
            }
            ++seen;
        }
    }
    return std::string(text);
}

void Text::SetText(std::string text) {
    if (text == _text) {
        return;
    }
    _text = std::move(text);
    MarkChanged();
}

void Text::SetFontName(std::string name) {
    if (name == _fontName) {
        return;
    }
    _fontName = std::move(name);
    MarkChanged();
}

void Text::SetFontSize(int size) {
    size = std::max(1, size);
    if (size == _fontSize) {
        return;
    }
    _fontSize = size;
    MarkChanged();
}

void Text::SetAlignment(TextAnchor alignment) {
    if (alignment == _alignment) {
        return;
    }
    _alignment = alignment;
    MarkChanged();
}

void Text::SetFont(std::shared_ptr<Font> font) {
    if (font == _font) {
        return;
    }
    _font = std::move(font);
    MarkChanged();
}

void Text::SetHorizontalOverflow(HorizontalWrapMode mode) {
    if (mode != _horizontalOverflow) {
        _horizontalOverflow = mode;
        MarkChanged();
    }
}

void Text::SetVerticalOverflow(VerticalWrapMode mode) {
    if (mode != _verticalOverflow) {
        _verticalOverflow = mode;
        MarkChanged();
    }
}

void Text::SetLineSpacing(float spacing) {
    // NaN never equals itself, so without this replacement each call with it would count as a
    // change.
    spacing = std::isfinite(spacing) ? std::max(spacing, 0.0f) : 1.0f;
    if (spacing != _lineSpacing) {
        _lineSpacing = spacing;
        MarkChanged();
    }
}

const ITextMeasure* Text::Measure() {
    return g_measure;
}

void Text::SetMeasure(const ITextMeasure* measure) {
    g_measure = measure;
}

namespace {
Vector2 PreferredSizeOf(const Text& text, bool wrapped) {
    const ITextMeasure* measure = Text::Measure();
    if (measure == nullptr) {
        static bool warned = false;
        if (!warned) {
            warned = true;
            Log::Warning(
                "[Text] no text measure is installed (the renderer's font stack installs one): "
                "preferred sizes read 0");
        }
        return {};
    }
    // A width of 0 asks for a measure without wrapping.
    const float wrapWidth = wrapped && text.HorizontalOverflow() == HorizontalWrapMode::Wrap
                                ? text.GetRectTransform().GetRect().width
                                : 0.0f;
    return measure->PreferredSize(text, wrapWidth);
}
}  // namespace

float Text::PreferredWidth() const {
    return PreferredSizeOf(*this, false).x;
}

// Depends on the element's current width when wrapping is on, so the width has to be settled
// before the height is read.
float Text::PreferredHeight() const {
    return PreferredSizeOf(*this, true).y;
}

}  // namespace engine
