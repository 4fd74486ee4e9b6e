#include "engine/render/TextRenderer.h"

#include "engine/render/Font.h"
#include "engine/render/FontInternal.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Shader.h"
#include "engine/render/TextLayout.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Transform.h"

#include <algorithm>
#include <cmath>

namespace engine {

struct TextRenderer::SubMesh {
    Font* font = nullptr;
    int atlasVersion = 0;
    Mesh mesh;
    MaterialPropertyBlock properties;
};

TextRenderer::TextRenderer() = default;
TextRenderer::~TextRenderer() = default;

std::shared_ptr<Material> TextRenderer::DefaultMaterial() const {
    static const std::shared_ptr<Material> material = Material::Create("Text/Default");
    return material;
}

void TextRenderer::MarkDirty() {
    _dirty = true;
}

void TextRenderer::SetFont(std::shared_ptr<Font> font) {
    _font = std::move(font);
    MarkDirty();
}
void TextRenderer::SetText(std::string text) {
    if (text != _text) {
        _text = std::move(text);
        MarkDirty();
    }
}
void TextRenderer::SetColor(Color color) {
    if (!(color == _color)) {
        _color = color;
        MarkDirty();
    }
}
void TextRenderer::SetFontSize(float size) {
    _fontSize = std::isfinite(size) ? std::max(size, 0.0f) : 0.0f;
    MarkDirty();
}
void TextRenderer::SetRectSize(Vector2 size) {
    _rectSize = {std::max(size.x, 0.0f), std::max(size.y, 0.0f)};
    MarkDirty();
}
void TextRenderer::SetPivot(Vector2 pivot) {
    _pivot = pivot;
    MarkDirty();
}
void TextRenderer::SetAlignment(TextAlignment alignment) {
    _alignment = alignment;
    MarkDirty();
}
void TextRenderer::SetWordWrap(bool wrap) {
    _wordWrap = wrap;
    MarkDirty();
}

float TextRenderer::LayoutHeight(int lines) const {
    if (lines <= 0 || !_font) {
        return 0.0f;
    }
    return (static_cast<float>(lines - 1) * _font->lineHeight() + _font->ascender() -
            _font->descender()) *
           _fontSize;
}

Vector2 TextRenderer::GetPreferredValues(const std::string& text) const {
    if (!_font || text.empty() || _fontSize <= 0.0f) {
        return {0.0f, 0.0f};
    }
    text::Layout unwrapped = text::LayoutText(text, *_font, 0.0f);
    float width = unwrapped.width() * _fontSize;
    int lines = static_cast<int>(unwrapped.lines.size());
    if (_wordWrap && _rectSize.x > 0.0f) {
        lines =
            static_cast<int>(text::LayoutText(text, *_font, _rectSize.x / _fontSize).lines.size());
    }
    return {width, LayoutHeight(lines)};
}

float TextRenderer::preferredWidth() const {
    return GetPreferredValues(_text).x;
}
float TextRenderer::preferredHeight() const {
    return GetPreferredValues(_text).y;
}

int TextRenderer::lineCount() const {
    EnsureMesh();
    return _lineCount;
}

std::vector<const Font*> TextRenderer::fontsUsed() const {
    EnsureMesh();
    return _fontsUsed;
}

void TextRenderer::ForceMeshUpdate() {
    _dirty = true;
    EnsureMesh();
}

Bounds TextRenderer::localBounds() const {
    EnsureMesh();
    return _meshBounds;
}

void TextRenderer::EnsureMesh() const {
    if (!_dirty) {
        for (const auto& sub : _subMeshes) {
            if (sub->font->atlasVersion() != sub->atlasVersion) {
                _dirty = true;
                break;
            }
        }
    }
    if (_dirty) {
        BuildMesh();
        _dirty = false;
    }
}

void TextRenderer::BuildMesh() const {
    _subMeshes.clear();
    _fontsUsed.clear();
    _lineCount = 0;
    float left = -_pivot.x * _rectSize.x;
    float bottom = -_pivot.y * _rectSize.y;
    _meshBounds =
        Bounds({left + _rectSize.x * 0.5f, bottom + _rectSize.y * 0.5f, 0}, Vector3::zero());
    if (!_font || _text.empty() || _fontSize <= 0.0f) {
        return;
    }
    float maxWidth = _wordWrap && _rectSize.x > 0.0f ? _rectSize.x / _fontSize : 0.0f;
    text::Layout layout = text::LayoutText(_text, *_font, maxWidth);
    _lineCount = static_cast<int>(layout.lines.size());
    std::vector<Font*> chain = text::FontChain(*_font);

    struct Building {
        Font* font;
        std::vector<Vector3> vertices;
        std::vector<Color> colors;
        std::vector<RectInt> pixelRects;
    };
    std::vector<Building> building;
    Vector3 lo{0, 0, 0};
    Vector3 hi{0, 0, 0};
    // A full atlas starts over while glyphs are placed, dropping glyphs placed before; then the
    // placement is done once more against the fresh atlas.
    for (int attempt = 0; attempt < 2; ++attempt) {
        building.clear();
        std::vector<int> resetsBefore;
        for (Font* font : chain) {
            resetsBefore.push_back(font->impl().resets);
        }
        float blockHeight = LayoutHeight(_lineCount);
        float ascent = _font->ascender() * _fontSize;
        float firstBaseline = 0.0f;
        switch (_alignment) {
            case TextAlignment::TopLeft:
            case TextAlignment::Top:
            case TextAlignment::TopRight:
                firstBaseline = bottom + _rectSize.y - ascent;
                break;
            case TextAlignment::Left:
            case TextAlignment::Center:
            case TextAlignment::Right:
                firstBaseline = bottom + (_rectSize.y + blockHeight) * 0.5f - ascent;
                break;
            case TextAlignment::BottomLeft:
            case TextAlignment::Bottom:
            case TextAlignment::BottomRight:
                firstBaseline = bottom + blockHeight - ascent;
                break;
        }
        bool any = false;
        for (size_t lineIndex = 0; lineIndex < layout.lines.size(); ++lineIndex) {
            const text::Line& line = layout.lines[lineIndex];
            float width = line.width * _fontSize;
            float x0 = left;
            switch (_alignment) {
                case TextAlignment::Top:
                case TextAlignment::Center:
                case TextAlignment::Bottom:
                    x0 = left + (_rectSize.x - width) * 0.5f;
                    break;
                case TextAlignment::TopRight:
                case TextAlignment::Right:
                case TextAlignment::BottomRight:
                    x0 = left + _rectSize.x - width;
                    break;
                default:
                    break;
            }
            float baseline =
                firstBaseline - static_cast<float>(lineIndex) * _font->lineHeight() * _fontSize;
            for (const text::PlacedGlyph& placed : line.glyphs) {
                const GlyphRecord& glyph = placed.font->impl().Glyph(placed.glyph);
                if (glyph.atlasRect.width == 0) {
                    continue;
                }
                auto it = std::find_if(building.begin(), building.end(),
                                       [&](const Building& b) { return b.font == placed.font; });
                if (it == building.end()) {
                    building.push_back({placed.font, {}, {}, {}});
                    it = building.end() - 1;
                }
                float gx0 = x0 + (placed.x + glyph.left) * _fontSize;
                float gy0 = baseline + (placed.y + glyph.bottom) * _fontSize;
                float gx1 = gx0 + glyph.width * _fontSize;
                float gy1 = gy0 + glyph.height * _fontSize;
                it->vertices.insert(it->vertices.end(),
                                    {{gx0, gy0, 0}, {gx1, gy0, 0}, {gx1, gy1, 0}, {gx0, gy1, 0}});
                // Colour glyphs keep their own colours; only the text's alpha applies to them.
                it->colors.insert(it->colors.end(), 4,
                                  glyph.color ? Color(1, 1, 1, _color.a) : _color);
                it->pixelRects.push_back(glyph.atlasRect);
                if (!any) {
                    lo = {gx0, gy0, 0};
                    hi = {gx1, gy1, 0};
                    any = true;
                }
                lo = Vector3::Min(lo, {gx0, gy0, 0});
                hi = Vector3::Max(hi, {gx1, gy1, 0});
            }
        }
        bool restarted = false;
        for (size_t i = 0; i < chain.size(); ++i) {
            restarted = restarted || chain[i]->impl().resets != resetsBefore[i];
        }
        if (any) {
            _meshBounds.SetMinMax(lo, hi);
        }
        if (!restarted) {
            break;
        }
    }

    // Texture coordinates once every glyph is placed, against the atlas's final size.
    for (Building& b : building) {
        const Image& atlas = b.font->impl().atlasImage;
        auto w = static_cast<float>(atlas.Width());
        auto h = static_cast<float>(atlas.Height());
        std::vector<Vector2> uv;
        std::vector<uint32_t> indices;
        uv.reserve(b.pixelRects.size() * 4);
        indices.reserve(b.pixelRects.size() * 6);
        for (size_t q = 0; q < b.pixelRects.size(); ++q) {
            const RectInt& r = b.pixelRects[q];
            float u0 = static_cast<float>(r.x) / w;
            float u1 = static_cast<float>(r.xMax()) / w;
            float v0 = static_cast<float>(r.y) / h;
            float v1 = static_cast<float>(r.yMax()) / h;
            uv.insert(uv.end(), {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}});
            auto base = static_cast<uint32_t>(q * 4);
            indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
        auto sub = std::make_unique<SubMesh>();
        sub->font = b.font;
        sub->atlasVersion = b.font->atlasVersion();
        sub->mesh.SetName("Text");
        sub->mesh.SetVertices(std::move(b.vertices));
        sub->mesh.SetUVs(std::move(uv));
        sub->mesh.SetColors(std::move(b.colors));
        sub->mesh.SetTriangles(std::move(indices));
        _subMeshes.push_back(std::move(sub));
    }
    for (Font* font : chain) {
        bool used = std::any_of(_subMeshes.begin(), _subMeshes.end(),
                                [font](const auto& sub) { return sub->font == font; });
        if (used) {
            _fontsUsed.push_back(font);
        }
    }
}

void TextRenderer::CollectDraws(const CameraView& /*view*/, DrawList& out) {
    EnsureMesh();
    static const int mainTex = Shader::PropertyToID("_MainTex");
    Matrix4x4 model = transform().localToWorldMatrix();
    for (auto& sub : _subMeshes) {
        Font::Impl& impl = sub->font->impl();
        impl.UploadAtlas();
        const auto& atlas = sub->font->atlasTexture();
        if (!atlas) {
            continue;
        }
        GetPropertyBlock(sub->properties);
        sub->properties.SetTexture(mainTex, atlas);
        DrawItem item;
        item.mesh = &sub->mesh;
        item.material = drawMaterial();
        item.properties = &sub->properties;
        item.model = model;
        item.sortingLayer = sortingLayerID();
        item.sortingOrder = sortingOrder();
        item.sortPoint = transform().position();
        out.Add(item);
    }
}

}  // namespace engine
