/*
 * Keeps a text as one mesh per font and submits a draw item for each. Setters only store values
 * and mark the mesh dirty; whatever reads the line count, fonts, bounds or draws first calls
 * EnsureMesh, which rebuilds if needed. BuildMesh gets glyph quads from PlaceText and groups them
 * by font, since each font has its own atlas texture. A mesh also goes stale when an atlas
 * changes, so every sub-mesh remembers the atlas version it was built for.
 */
#include "engine/render/TextRenderer.h"

#include "engine/render/Font.h"
#include "engine/render/FontInternal.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Shader.h"
#include "engine/render/TextGeometry.h"
#include "engine/render/TextLayout.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Transform.h"

#include <algorithm>
#include <cmath>

namespace engine {

// `atlasVersion` is the font's version when the texture coordinates were computed; a different
// value later means they may no longer match.
struct TextRenderer::SubMesh {
    Font* font = nullptr;
    int atlasVersion = 0;
    Mesh mesh;
    MaterialPropertyBlock properties;
};

// Defined here, as is the destructor, because SubMesh is complete only in this source.
TextRenderer::TextRenderer() = default;
TextRenderer::~TextRenderer() = default;

std::shared_ptr<Material> TextRenderer::DefaultMaterial() const {
    static const std::shared_ptr<Material> material = Material::Create("Text/Default");
    return material;
}

// The rebuild waits for the next reader, so changing several properties in a row costs one
// rebuild.
void TextRenderer::MarkDirty() {
    _dirty = true;
}

void TextRenderer::SetFont(std::shared_ptr<Font> font) {
    _font = std::move(font);
    MarkDirty();
}
void TextRenderer::SetText(std::string text) {
    // Setting the same text again keeps the mesh, so callers may do it repeatedly without a new
    // layout.
    if (text != _text) {
        _text = std::move(text);
        MarkDirty();
    }
}
void TextRenderer::SetColor(Color color) {
    if (!(color == _color)) {
        _color = color;
        // The colour is stored in the vertices and not in the draw item, so a change needs a
        // rebuild.
        MarkDirty();
    }
}
void TextRenderer::SetFontSize(float size) {
    // A NaN or infinite size becomes 0, which BuildMesh treats as nothing to draw.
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

// Measures any string with the current font, size and wrapping, without touching the mesh. The
// width returned is the unwrapped one even when word wrap is on.
Vector2 TextRenderer::GetPreferredValues(const std::string& text) const {
    if (!_font) {
        return {0.0f, 0.0f};
    }
    return text::PreferredSize(text, *_font, _fontSize,
                               _wordWrap && _rectSize.x > 0.0f ? _rectSize.x : 0.0f);
}

float TextRenderer::PreferredWidth() const {
    return GetPreferredValues(_text).x;
}
float TextRenderer::PreferredHeight() const {
    return GetPreferredValues(_text).y;
}

int TextRenderer::LineCount() const {
    EnsureMesh();
    return _lineCount;
}

std::vector<const Font*> TextRenderer::FontsUsed() const {
    EnsureMesh();
    return _fontsUsed;
}

void TextRenderer::ForceMeshUpdate() {
    _dirty = true;
    EnsureMesh();
}

Bounds TextRenderer::LocalBounds() const {
    EnsureMesh();
    return _meshBounds;
}

void TextRenderer::EnsureMesh() const {
    if (!_dirty) {
        // Another text using the same font can change its atlas, so a mesh whose own properties
        // are unchanged may still need rebuilding.
        for (const auto& sub : _subMeshes) {
            if (sub->font->AtlasVersion() != sub->atlasVersion) {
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
    // Cleared before the early return below, so that a text without font or content leaves no old
    // meshes, fonts or line count behind.
    _subMeshes.clear();
    _fontsUsed.clear();
    _lineCount = 0;
    const float left = -_pivot.x * _rectSize.x;
    const float bottom = -_pivot.y * _rectSize.y;
    // Starts as a zero-size box at the rect's centre, which remains the result when no glyph is
    // visible. Size (10, 4) with pivot (0, 0) puts it at (5, 2).
    _meshBounds =
        Bounds({left + _rectSize.x * 0.5f, bottom + _rectSize.y * 0.5f, 0}, Vector3::Zero());
    if (!_font || _text.empty() || _fontSize <= 0.0f) {
        return;
    }
    text::Placement placement;
    placement.box = Rect(left, bottom, _rectSize.x, _rectSize.y);
    placement.fontSize = _fontSize;
    placement.wrapWidth = _wordWrap ? _rectSize.x : 0.0f;
    const auto index = static_cast<int>(_alignment);
    // Relies on the alignment values running left, centre, right within rows of top, middle,
    // bottom. Value 5 gives 5 % 3 = 2, so `alignX` is 1, and 5 / 3 = 1, which is Middle.
    placement.alignX = static_cast<float>(index % 3) * 0.5f;
    placement.alignY = static_cast<text::VerticalAlign>(index / 3);
    const text::PlacedText placed = text::PlaceText(_text, *_font, placement);
    _lineCount = placed.lineCount;

    struct Building {
        Font* font;
        std::vector<Vector3> vertices;
        std::vector<Color> colors;
        std::vector<Vector2> uv;
        std::vector<uint32_t> indices;
    };
    std::vector<Building> building;
    Vector3 lo;
    Vector3 hi;
    for (size_t q = 0; q < placed.quads.size(); ++q) {
        const text::GlyphQuad& quad = placed.quads[q];
        auto it = std::find_if(building.begin(), building.end(),
                               [&](const Building& b) { return b.font == quad.font; });
        if (it == building.end()) {
            building.push_back({quad.font, {}, {}, {}, {}});
            // Taken again because `push_back` may reallocate and invalidate `it`.
            it = building.end() - 1;
        }
        const Rect& r = quad.rect;
        // Indices count within this font's mesh: its second quad has base 4 and uses 4, 5, 6 and
        // 4, 6, 7.
        auto base = static_cast<uint32_t>(it->vertices.size());
        it->vertices.insert(it->vertices.end(), {{r.XMin(), r.YMin(), 0},
                                                 {r.XMax(), r.YMin(), 0},
                                                 {r.XMax(), r.YMax(), 0},
                                                 {r.XMin(), r.YMax(), 0}});
        // Colour glyphs keep their own colours; only the text's alpha applies to them.
        it->colors.insert(it->colors.end(), 4, quad.color ? Color(1, 1, 1, _color.a) : _color);
        // Texture coordinates against the atlas's final size (every glyph is placed by now).
        const Rect uv = text::AtlasUv(*quad.font, quad.atlasRect);
        it->uv.insert(it->uv.end(), {{uv.XMin(), uv.YMin()},
                                     {uv.XMax(), uv.YMin()},
                                     {uv.XMax(), uv.YMax()},
                                     {uv.XMin(), uv.YMax()}});
        it->indices.insert(it->indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        const Vector3 a(r.XMin(), r.YMin(), 0);
        const Vector3 b(r.XMax(), r.YMax(), 0);
        // The first quad sets both corners; merging it with the initial values would draw the
        // origin into the bounds.
        lo = q == 0 ? a : Vector3::Min(lo, a);
        hi = q == 0 ? b : Vector3::Max(hi, b);
    }
    // With visible glyphs the bounds enclose their quads, not the text's rect.
    if (!placed.quads.empty()) {
        _meshBounds.SetMinMax(lo, hi);
    }
    for (Building& b : building) {
        auto sub = std::make_unique<SubMesh>();
        sub->font = b.font;
        // Read once all glyphs are placed, so that rasterising this text's own glyphs does not
        // count as a later change.
        sub->atlasVersion = b.font->AtlasVersion();
        sub->mesh.SetName("Text");
        sub->mesh.SetVertices(std::move(b.vertices));
        sub->mesh.SetUVs(std::move(b.uv));
        sub->mesh.SetColors(std::move(b.colors));
        sub->mesh.SetTriangles(std::move(b.indices));
        _subMeshes.push_back(std::move(sub));
    }
    // Walking the chain lists the used fonts in fallback order rather than in the order they first
    // appear in the text.
    for (Font* font : text::FontChain(*_font)) {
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
    Matrix4x4 model = GetTransform().LocalToWorldMatrix();
    for (auto& sub : _subMeshes) {
        Font::Impl& impl = sub->font->GetImpl();
        // Uploaded before the texture is fetched, so that glyphs rasterised since the last upload
        // are in it.
        impl.UploadAtlas();
        const auto& atlas = sub->font->AtlasTexture();
        if (!atlas) {
            continue;
        }
        GetPropertyBlock(sub->properties);
        // Set after the property block is read, so the atlas replaces any `_MainTex` found there;
        // the texture coordinates fit only the atlas.
        sub->properties.SetTexture(mainTex, atlas);
        DrawItem item;
        // The item points into the sub-mesh, so it is valid only until the next rebuild clears
        // `_subMeshes`.
        item.mesh = &sub->mesh;
        item.material = DrawMaterial();
        item.properties = &sub->properties;
        item.model = model;
        item.sortingLayer = SortingLayerID();
        item.sortingOrder = SortingOrder();
        item.sortPoint = GetTransform().Position();
        out.Add(item);
    }
}

}  // namespace engine
