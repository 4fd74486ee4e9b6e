#pragma once
// Renderer-internal: the FreeType and HarfBuzz side of a Font and its glyph atlas.

#include "engine/image/Image.h"
#include "engine/render/Font.h"
#include "engine/render/Texture.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

// One glyph as drawn: where its picture is in the atlas and where it sits, in ems, relative to
// the pen position on the baseline.
struct GlyphRecord {
    RectInt atlasRect;  // pixels; empty for glyphs without a picture (spaces)
    float left = 0.0f;
    float bottom = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool color = false;
};

struct Font::Impl {
    Font* owner = nullptr;
    std::shared_ptr<const std::vector<uint8_t>> bytes;  // FreeType and HarfBuzz read the face here
    FT_Face face = nullptr;
    hb_blob_t* blob = nullptr;
    hb_face_t* hbFace = nullptr;
    hb_font_t* hbFont = nullptr;
    unsigned int unitsPerEm = 1000;
    // Bitmap-only faces (colour emoji) have fixed strikes: pixels per em of the chosen one.
    float rasterPixelsPerEm = 64.0f;
    bool colorBitmaps = false;

    std::unordered_map<uint32_t, GlyphRecord> glyphs;
    // What glyphs are drawn into; the atlas texture gets a copy at upload.
    Image atlasImage;
    // Shelf packing of the atlas image.
    int shelfX = 0;
    int shelfY = 0;
    int shelfHeight = 0;
    bool atlasDirty = false;
    // Times the atlas was full and started over (placed glyphs were dropped).
    int resets = 0;

    ~Impl();
    [[nodiscard]] uint32_t GlyphIndex(char32_t codepoint) const;
    // The glyph's record, rasterising it into the atlas on first use.
    const GlyphRecord& Glyph(uint32_t glyphIndex);
    // Uploads glyphs added since the last call. Main thread.
    void UploadAtlas();

private:
    bool Place(int width, int height, RectInt& out);
    void Grow();
};

}  // namespace engine
