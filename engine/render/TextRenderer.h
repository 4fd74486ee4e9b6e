#pragma once
// World-space text on its object's XY plane: a string in a font (with fallbacks), colour and
// size, laid out inside a rectangle centred on the pivot, with alignment and word wrap. Text
// that does not fit the rectangle's height overflows it (it is not clipped). Drawn as a
// transparent renderer (sorting order as for sprites) with the "Text/Default" material.
//
// Units: `fontSize` is the em height in local units; the rectangle and the preferred sizes are
// local units too. The mesh is rebuilt lazily when something it depends on changes (also a
// font's atlas growing because another text needed new glyphs). Main thread.

#include "engine/render/Renderer.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Font;
class Mesh;

enum class TextAlignment {
    TopLeft,
    Top,
    TopRight,
    Left,
    Center,
    Right,
    BottomLeft,
    Bottom,
    BottomRight,
};

class TextRenderer final : public Renderer {
public:
    TextRenderer();
    ~TextRenderer() override;

    // Null draws nothing.
    [[nodiscard]] const std::shared_ptr<Font>& GetFont() const { return _font; }
    void SetFont(std::shared_ptr<Font> font);
    // UTF-8; '\n' starts a new line.
    [[nodiscard]] const std::string& GetText() const { return _text; }
    void SetText(std::string text);
    [[nodiscard]] Color GetColor() const { return _color; }
    void SetColor(Color color);
    [[nodiscard]] float FontSize() const { return _fontSize; }
    void SetFontSize(float size);
    // Width and height of the layout rectangle; the pivot (normalised) sits at the local origin.
    [[nodiscard]] Vector2 RectSize() const { return _rectSize; }
    void SetRectSize(Vector2 size);
    [[nodiscard]] Vector2 Pivot() const { return _pivot; }
    void SetPivot(Vector2 pivot);
    [[nodiscard]] TextAlignment Alignment() const { return _alignment; }
    void SetAlignment(TextAlignment alignment);
    [[nodiscard]] bool WordWrap() const { return _wordWrap; }
    void SetWordWrap(bool wrap);

    // Width of the current text on one line per paragraph (no wrapping), and height of the
    // current text wrapped at the rectangle's width (when word wrap is on): what the rectangle
    // must be to hold it. Zero for an empty text or no font.
    [[nodiscard]] float PreferredWidth() const;
    [[nodiscard]] float PreferredHeight() const;
    // The same for another text (width limit: this rectangle's width, when wrapping).
    [[nodiscard]] Vector2 GetPreferredValues(const std::string& text) const;
    // Lines of the current layout.
    [[nodiscard]] int LineCount() const;
    // Fonts the current text's glyphs come from (the font and any fallbacks used), in chain order.
    [[nodiscard]] std::vector<const Font*> FontsUsed() const;

    // Rebuilds the mesh now (normally done when it is next drawn or measured).
    void ForceMeshUpdate();

    // Box of the glyph quads (the rectangle's centre with zero size when there are none).
    [[nodiscard]] Bounds LocalBounds() const override;
    void CollectDraws(const CameraView& view, DrawList& out) override;

protected:
    [[nodiscard]] std::shared_ptr<Material> DefaultMaterial() const override;

private:
    struct SubMesh;
    void MarkDirty();
    void EnsureMesh() const;
    void BuildMesh() const;

    std::shared_ptr<Font> _font;
    std::string _text;
    Color _color = Color::White();
    float _fontSize = 1.0f;
    Vector2 _rectSize{20.0f, 5.0f};
    Vector2 _pivot{0.5f, 0.5f};
    TextAlignment _alignment = TextAlignment::TopLeft;
    bool _wordWrap = true;

    mutable bool _dirty = true;
    mutable std::vector<std::unique_ptr<SubMesh>> _subMeshes;
    mutable Bounds _meshBounds;
    mutable int _lineCount = 0;
    mutable std::vector<const Font*> _fontsUsed;
};

}  // namespace engine
