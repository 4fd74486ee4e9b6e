#pragma once
// A run of text on a UI rectangle: the string (UTF-8), its font (given, or found by name through
// the renderer's font list), size in canvas units, colour and alignment, wrapping at the
// rectangle's width or running past it, and lines that do not fit the rectangle's height cut off
// or kept. Sizes come from the real layout of the font stack (engine/render), which installs
// itself as the text measure; the UI logic here only holds the font.

#include "engine/ui/Graphic.h"

#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Font;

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

// Lines longer than the rectangle: broken at word boundaries, or left to run past its sides.
enum class HorizontalWrapMode { Wrap, Overflow };
// Lines below the rectangle's bottom: left out (only whole lines show), or drawn past it.
enum class VerticalWrapMode { Truncate, Overflow };

// What the UI needs of the font stack to size texts. One per process (the renderer's); any
// thread that may touch the UI (the main thread).
class ITextMeasure {
public:
    virtual ~ITextMeasure() = default;
    // The width of the widest line unwrapped and the height of the lines wrapped at `wrapWidth`
    // (no wrapping when not positive), in the text's canvas units; zero without a font.
    [[nodiscard]] virtual Vector2 PreferredSize(const Text& text, float wrapWidth) const = 0;
};

class Text final : public Graphic {
public:
    [[nodiscard]] const std::string& GetText() const { return _text; }
    void SetText(std::string text);
    // The font to draw with; when null, the font registered under `fontName` (else the default
    // one). Shared with whoever loaded it.
    [[nodiscard]] const std::shared_ptr<Font>& GetFont() const { return _font; }
    void SetFont(std::shared_ptr<Font> font);
    [[nodiscard]] const std::string& FontName() const { return _fontName; }
    void SetFontName(std::string name);
    [[nodiscard]] int FontSize() const { return _fontSize; }
    void SetFontSize(int size);
    [[nodiscard]] TextAnchor Alignment() const { return _alignment; }
    void SetAlignment(TextAnchor alignment);
    [[nodiscard]] HorizontalWrapMode HorizontalOverflow() const { return _horizontalOverflow; }
    void SetHorizontalOverflow(HorizontalWrapMode mode);
    [[nodiscard]] VerticalWrapMode VerticalOverflow() const { return _verticalOverflow; }
    void SetVerticalOverflow(VerticalWrapMode mode);
    // Distance between baselines, in multiples of the font's line height.
    [[nodiscard]] float LineSpacing() const { return _lineSpacing; }
    void SetLineSpacing(float spacing);

    // The size the text needs: the widest line unwrapped, and the height of the lines as they
    // wrap at the rectangle's width (when wrapping). Canvas units; zero without a text measure.
    [[nodiscard]] float PreferredWidth() const;
    [[nodiscard]] float PreferredHeight() const;

    // The process's text measure; null until the font stack installs one.
    [[nodiscard]] static const ITextMeasure* Measure();
    static void SetMeasure(const ITextMeasure* measure);

private:
    std::string _text;
    std::shared_ptr<Font> _font;
    std::string _fontName;
    int _fontSize = 14;
    TextAnchor _alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode _horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode _verticalOverflow = VerticalWrapMode::Truncate;
    float _lineSpacing = 1.0f;
};

// Code points in a UTF-8 string (malformed bytes count one each).
[[nodiscard]] size_t Utf8Length(std::string_view text);
// The first `codePoints` code points of a UTF-8 string, never splitting one.
[[nodiscard]] std::string Utf8Prefix(std::string_view text, size_t codePoints);

}  // namespace engine
