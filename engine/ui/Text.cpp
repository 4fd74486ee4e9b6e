#include "engine/ui/Text.h"

#include <algorithm>

namespace engine {

namespace {
constexpr float GlyphWidthEm = 0.55f;
constexpr float LineHeightEm = 1.2f;

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}
}  // namespace

size_t Utf8Length(std::string_view text) {
    size_t count = 0;
    for (unsigned char byte : text) {
        if (!IsContinuation(byte)) {
            ++count;
        }
    }
    return count;
}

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

float Text::preferredWidth() const {
    size_t longest = 0;
    size_t start = 0;
    while (start <= _text.size()) {
        const size_t end = std::min(_text.find('\n', start), _text.size());
        longest = std::max(longest, Utf8Length(std::string_view(_text).substr(start, end - start)));
        start = end + 1;
    }
    return static_cast<float>(longest) * static_cast<float>(_fontSize) * GlyphWidthEm;
}

float Text::preferredHeight() const {
    if (_text.empty()) {
        return 0.0f;
    }
    const auto lines = 1 + std::count(_text.begin(), _text.end(), '\n');
    return static_cast<float>(lines) * static_cast<float>(_fontSize) * LineHeightEm;
}

}  // namespace engine
