#pragma once
// A run of text on a UI rectangle: the string (UTF-8), the font by name (the renderer resolves
// it), size in canvas units, colour and alignment. There is no layout engine yet: the preferred
// size is a rough estimate (an average glyph of 0.55 em, lines of 1.2 em) for callers that size
// rectangles to their text.

#include "engine/ui/Graphic.h"

#include <string>
#include <string_view>

namespace engine {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

class Text final : public Graphic {
public:
    [[nodiscard]] const std::string& text() const { return _text; }
    void SetText(std::string text);
    [[nodiscard]] const std::string& fontName() const { return _fontName; }
    void SetFontName(std::string name);
    [[nodiscard]] int fontSize() const { return _fontSize; }
    void SetFontSize(int size);
    [[nodiscard]] TextAnchor alignment() const { return _alignment; }
    void SetAlignment(TextAnchor alignment);

    // Estimated size of the text unwrapped, in canvas units.
    [[nodiscard]] float preferredWidth() const;
    [[nodiscard]] float preferredHeight() const;

private:
    std::string _text;
    std::string _fontName;
    int _fontSize = 14;
    TextAnchor _alignment = TextAnchor::UpperLeft;
};

// Code points in a UTF-8 string (malformed bytes count one each).
[[nodiscard]] size_t Utf8Length(std::string_view text);
// The first `codePoints` code points of a UTF-8 string, never splitting one.
[[nodiscard]] std::string Utf8Prefix(std::string_view text, size_t codePoints);

}  // namespace engine
