/*
 * Opens one set of font bytes twice, with FreeType to rasterise glyphs and with HarfBuzz for
 * metrics and character lookup, and packs the glyph pictures into an atlas image in memory.
 * Glyph() returns a cached record or rasterises one, asking Place() for room; Place() grows the
 * atlas or, at its largest size, empties it. UploadAtlas() copies the image to the texture, so it
 * has to run after the glyphs for a draw were fetched. Growth and restarts raise the atlas
 * version, which marks texture coordinates computed earlier as stale.
 */
#include "engine/render/Font.h"

#include "engine/base/log.h"
#include "engine/image/Image.h"
#include "engine/render/FontInternal.h"
#include "engine/render/GraphicsError.h"
#include "engine/render/Texture2D.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <unordered_set>

namespace engine {

namespace {

constexpr int InitialAtlasSize = 512;
constexpr int MaxAtlasSize = 4096;
// Empty pixels around each glyph so that bilinear sampling never reads a neighbour.
constexpr int GlyphPadding = 2;

// One FreeType library serves all fonts and is kept until the process ends. If initialisation
// throws, the static stays unset and the next call tries again.
FT_Library Library() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) {
            throw GraphicsError(GraphicsErrorKind::FontLoad, "FreeType could not be initialised");
        }
        return made;
    }();
    return library;
}

std::vector<std::shared_ptr<Font>>& DefaultFallbacks() {
    static std::vector<std::shared_ptr<Font>> fonts;
    return fonts;
}

}  // namespace

// LoadFromMemory can throw half-way, so each handle may still be null here. The body runs before
// the members are destroyed, so `bytes` outlives the face and blob that read from it.
Font::Impl::~Impl() {
    if (hbFont != nullptr) {
        hb_font_destroy(hbFont);
    }
    if (hbFace != nullptr) {
        hb_face_destroy(hbFace);
    }
    if (blob != nullptr) {
        hb_blob_destroy(blob);
    }
    if (face != nullptr) {
        FT_Done_Face(face);
    }
}

std::shared_ptr<Font> Font::Load(const std::filesystem::path& path, int samplingPixelSize) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw GraphicsError(GraphicsErrorKind::FontLoad,
                            fmt::format("font file {} cannot be read", path.string()));
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    // Reaching the end of the file does not set the bad bit, only a real read error does. An empty
    // file passes here and is rejected by LoadFromMemory.
    if (file.bad()) {
        throw GraphicsError(GraphicsErrorKind::FontLoad,
                            fmt::format("font file {} cannot be read", path.string()));
    }
    return LoadFromMemory(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)),
                          path.stem().string(), samplingPixelSize);
}

std::shared_ptr<Font> Font::LoadFromMemory(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                           std::string name, int samplingPixelSize) {
    if (samplingPixelSize < 8 || samplingPixelSize > 256) {
        throw GraphicsError(
            GraphicsErrorKind::InvalidArgument,
            fmt::format("font {}: sampling size {} is not within 8..256", name, samplingPixelSize));
    }
    // The constructor is private, so make_shared cannot be used. From here on a throw destroys the
    // font, and Impl's destructor frees whatever was opened so far.
    std::shared_ptr<Font> font(new Font());
    font->_name = std::move(name);
    font->_samplingPixelSize = samplingPixelSize;
    font->_impl = std::make_unique<Impl>();
    Impl& impl = *font->_impl;
    impl.owner = font.get();
    impl.bytes = std::move(bytes);
    if (!impl.bytes || impl.bytes->empty()) {
        throw GraphicsError(GraphicsErrorKind::FontLoad,
                            fmt::format("font {}: no bytes", font->_name));
    }
    // FreeType does not copy the buffer, which is why Impl holds a share of the bytes. Index 0
    // takes the first face of a collection.
    FT_Error error = FT_New_Memory_Face(Library(), impl.bytes->data(),
                                        static_cast<FT_Long>(impl.bytes->size()), 0, &impl.face);
    if (error != 0) {
        impl.face = nullptr;
        throw GraphicsError(
            GraphicsErrorKind::FontLoad,
            fmt::format("font {}: not a font FreeType can open (error {})", font->_name, error));
    }
    FT_Face face = impl.face;
    font->_familyName = face->family_name != nullptr ? face->family_name : font->_name;
    if (FT_IS_SCALABLE(face)) {
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(samplingPixelSize));
        impl.rasterPixelsPerEm = static_cast<float>(samplingPixelSize);
    } else if (face->num_fixed_sizes > 0) {
        // The smallest strike at least as fine as the sampling size, else the finest there is.
        int chosen = 0;
        // y_ppem is in 1/64 pixel, hence the division. With a sampling size of 64 and strikes of
        // 32, 109 and 72, the choice goes from 32 to 109 (large enough) to 72 (large enough and
        // smaller). With only 20 and 40 it ends at 40.
        for (int i = 0; i < face->num_fixed_sizes; ++i) {
            float ppem = static_cast<float>(face->available_sizes[i].y_ppem) / 64.0f;
            float best = static_cast<float>(face->available_sizes[chosen].y_ppem) / 64.0f;
            bool bigEnough = ppem >= static_cast<float>(samplingPixelSize);
            bool bestBigEnough = best >= static_cast<float>(samplingPixelSize);
            if ((bigEnough && (!bestBigEnough || ppem < best)) || (!bestBigEnough && ppem > best)) {
                chosen = i;
            }
        }
        FT_Select_Size(face, chosen);
        // The strike's real size, not the requested one, has to be the divisor when Glyph() turns
        // pixels into ems.
        impl.rasterPixelsPerEm = static_cast<float>(face->available_sizes[chosen].y_ppem) / 64.0f;
    } else {
        throw GraphicsError(
            GraphicsErrorKind::FontLoad,
            fmt::format("font {}: neither outlines nor bitmap strikes", font->_name));
    }
    impl.colorBitmaps = FT_HAS_COLOR(face);

    // Read-only mode makes the blob refer to the bytes in place; there is no destroy callback
    // because the shared pointer owns them.
    impl.blob = hb_blob_create(reinterpret_cast<const char*>(impl.bytes->data()),
                               static_cast<unsigned int>(impl.bytes->size()),
                               HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    impl.hbFace = hb_face_create(impl.blob, 0);
    impl.hbFont = hb_font_create(impl.hbFace);
    impl.unitsPerEm = std::max(1u, hb_face_get_upem(impl.hbFace));
    auto upem = static_cast<int>(impl.unitsPerEm);
    // A scale equal to the units per em makes HarfBuzz report plain font units, so dividing by
    // `em` gives ems.
    hb_font_set_scale(impl.hbFont, upem, upem);

    hb_font_extents_t extents{};
    auto em = static_cast<float>(impl.unitsPerEm);
    // HarfBuzz's metrics come first, then FreeType's; if neither has usable values, the defaults
    // in the class stay. The descender is negative, so subtracting it adds: 800, -200 and a gap of
    // 90 at 1000 units per em give a line height of 1.09.
    if (hb_font_get_h_extents(impl.hbFont, &extents) && extents.ascender > 0) {
        font->_ascender = static_cast<float>(extents.ascender) / em;
        font->_descender = static_cast<float>(extents.descender) / em;
        font->_lineHeight =
            static_cast<float>(extents.ascender - extents.descender + extents.line_gap) / em;
    } else if (face->units_per_EM > 0) {
        auto units = static_cast<float>(face->units_per_EM);
        font->_ascender = static_cast<float>(face->ascender) / units;
        font->_descender = static_cast<float>(face->descender) / units;
        font->_lineHeight = static_cast<float>(face->height) / units;
    }
    if (font->_lineHeight <= 0.0f) {
        font->_lineHeight = font->_ascender - font->_descender;
    }
    return font;
}

Font::~Font() = default;

const std::vector<std::shared_ptr<Font>>& Font::DefaultFallbackFonts() {
    return DefaultFallbacks();
}

void Font::SetDefaultFallbackFonts(std::vector<std::shared_ptr<Font>> fonts) {
    DefaultFallbacks() = std::move(fonts);
}

// Asks this font alone; fallback fonts are not consulted. Glyph 0 is the font's "missing" glyph,
// so it counts as absent.
bool Font::HasCharacter(char32_t codepoint) const {
    return _impl->GlyphIndex(codepoint) != 0;
}

uint32_t Font::Impl::GlyphIndex(char32_t codepoint) const {
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(hbFont, codepoint, &glyph)) {
        return 0;
    }
    return glyph;
}

// A returned reference survives later insertions, since unordered_map does not move its elements,
// but not an atlas restart, which clears the map. Compare `resets` before and after fetching
// several glyphs to notice one.
const GlyphRecord& Font::Impl::Glyph(uint32_t glyphIndex) {
    if (auto it = glyphs.find(glyphIndex); it != glyphs.end()) {
        return it->second;
    }
    GlyphRecord record;
    FT_Int32 flags = FT_LOAD_DEFAULT | (colorBitmaps ? FT_LOAD_COLOR : 0);
    FT_Error error = FT_Load_Glyph(face, glyphIndex, flags);
    if (error == 0 && face->glyph->format != FT_GLYPH_FORMAT_BITMAP) {
        error = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
    }
    if (error != 0) {
        static std::unordered_set<std::string> reported;
        // One warning per font name, however many glyphs fail.
        if (reported.insert(owner->Name()).second) {
            Log::Warning("[Font] {}: glyph {} cannot be rasterised (error {})", owner->Name(),
                         glyphIndex, error);
        }
        // The empty record is cached too, so a broken glyph is not tried again at each use.
        return glyphs.emplace(glyphIndex, record).first->second;
    }
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    auto width = static_cast<int>(bitmap.width);
    auto rows = static_cast<int>(bitmap.rows);
    bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
    bool bgra = bitmap.pixel_mode == FT_PIXEL_MODE_BGRA;
    // Spaces have no pixels, and other pixel modes, such as 1-bit bitmaps, are not copied; both
    // end up with an empty record.
    if (width > 0 && rows > 0 && (gray || bgra)) {
        RectInt rect;
        // Place() may clear `glyphs`, so the record is inserted only afterwards. A 20 x 30 glyph
        // asks for 24 x 34, and `inner` is the 20 x 30 part without the padding.
        if (Place(width + 2 * GlyphPadding, rows + 2 * GlyphPadding, rect)) {
            Image& image = atlasImage;
            RectInt inner{rect.x + GlyphPadding, rect.y + GlyphPadding, width, rows};
            for (int r = 0; r < rows; ++r) {
                // FreeType rows run top-down; the atlas, like every texture here, bottom-up.
                const uint8_t* src = bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch;
                uint8_t* dst = image.Row(inner.y + rows - 1 - r) + static_cast<size_t>(inner.x) * 4;
                for (int x = 0; x < width; ++x) {
                    if (gray) {
                        dst[x * 4 + 0] = 255;
                        dst[x * 4 + 1] = 255;
                        dst[x * 4 + 2] = 255;
                        dst[x * 4 + 3] = src[x];
                    } else {
                        // Premultiplied BGRA to straight RGBA.
                        int a = src[x * 4 + 3];
                        // Rounds down and caps at 255: a component of 64 at alpha 128 becomes 127.
                        // Alpha 0 would divide by zero, so it gives 0.
                        auto unpremultiply = [a](int c) {
                            return static_cast<uint8_t>(a == 0 ? 0 : std::min(255, c * 255 / a));
                        };
                        dst[x * 4 + 0] = unpremultiply(src[x * 4 + 2]);
                        dst[x * 4 + 1] = unpremultiply(src[x * 4 + 1]);
                        dst[x * 4 + 2] = unpremultiply(src[x * 4 + 0]);
                        dst[x * 4 + 3] = static_cast<uint8_t>(a);
                    }
                }
            }
            atlasDirty = true;
            record.atlasRect = inner;
            record.color = bgra;
            float scale = 1.0f / rasterPixelsPerEm;
            record.left = static_cast<float>(face->glyph->bitmap_left) * scale;
            // bitmap_top is the height of the top row above the baseline. At 64 pixels per em, a
            // top of 30 with 45 rows gives a bottom of -15/64, about -0.23 em, below the baseline.
            float top = static_cast<float>(face->glyph->bitmap_top) * scale;
            record.width = static_cast<float>(width) * scale;
            record.height = static_cast<float>(rows) * scale;
            record.bottom = top - record.height;
        }
    }
    return glyphs.emplace(glyphIndex, record).first->second;
}

// Finds room for a padded glyph, filling shelves from left to right and stacking them by their
// tallest glyph. False leaves the glyph without a picture.
bool Font::Impl::Place(int width, int height, RectInt& out) {
    Image& image = atlasImage;
    if (image.Empty()) {
        image = Image(InitialAtlasSize, InitialAtlasSize, PixelFormat::RGBA8);
        ++owner->_atlasVersion;
    }
    // Neither growing nor restarting could make room for this, so placed glyphs are not thrown
    // away for it.
    if (width > MaxAtlasSize || height > MaxAtlasSize) {
        return false;
    }
    // From 512, the worst case is three doublings to 4096, one restart, then a fit on the fifth
    // pass; the limit only bounds the loop.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // In a 512 wide atlas with shelfX at 500, a width of 24 would reach 524, so a new shelf
        // starts above the current one.
        if (shelfX + width > image.Width()) {
            shelfY += shelfHeight;
            shelfX = 0;
            shelfHeight = 0;
        }
        // The width is tested again because a glyph can be wider than a whole shelf until the
        // atlas has grown.
        if (shelfY + height <= image.Height() && shelfX + width <= image.Width()) {
            out = {shelfX, shelfY, width, height};
            shelfX += width;
            shelfHeight = std::max(shelfHeight, height);
            return true;
        }
        if (image.Width() >= MaxAtlasSize) {
            // Full: start again; texts rebuild their glyphs from the new atlas.
            Log::Warning("[Font] {}: glyph atlas full, rebuilt", owner->Name());
            // The old records point at pixels about to be discarded; Glyph() rasterises them again
            // when next asked.
            glyphs.clear();
            image = Image(image.Width(), image.Height(), PixelFormat::RGBA8);
            shelfX = shelfY = shelfHeight = 0;
            ++resets;
            ++owner->_atlasVersion;
            continue;
        }
        Grow();
    }
    return false;
}

// Doubles both sides and copies row by row, since the rows get longer. A glyph at x = 256 goes
// from u = 0.5 to 0.25, hence the new version. The shelf position stays valid.
void Font::Impl::Grow() {
    Image& image = atlasImage;
    Image grown(image.Width() * 2, image.Height() * 2, PixelFormat::RGBA8);
    // Glyphs keep their pixel positions; only the texture coordinates of drawn text change.
    for (int y = 0; y < image.Height(); ++y) {
        std::copy_n(image.Row(y), image.RowBytes(), grown.Row(y));
    }
    image = std::move(grown);
    ++owner->_atlasVersion;
    atlasDirty = true;
}

// Creates the texture on the first call after a glyph was placed. A resize keeps the same texture
// object, so those holding it need no new pointer, but its contents must be sent again in full.
void Font::Impl::UploadAtlas() {
    Image& image = atlasImage;
    if (image.Empty()) {
        return;
    }
    auto& atlas = owner->_atlas;
    if (!atlas) {
        atlas = std::make_shared<Texture2D>(image.Width(), image.Height(), TextureFormat::RGBA32);
        atlas->SetName(owner->Name() + " Atlas");
        atlas->SetWrapMode(TextureWrapMode::Clamp);
        atlasDirty = true;
    } else if (atlas->Width() != image.Width() || atlas->Height() != image.Height()) {
        atlas->Reinitialize(image.Width(), image.Height(), TextureFormat::RGBA32);
        atlasDirty = true;
    }
    if (atlasDirty) {
        atlas->SetPixels(image);
        atlas->Apply(false);
        atlasDirty = false;
    }
}

}  // namespace engine
