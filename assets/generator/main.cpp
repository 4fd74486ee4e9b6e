// Builds the sample asset pack from its sources and Debian's fonts, with no network:
//
//   trelk-pack-generator --sources assets/sources --settings assets/settings
//                        --emoji-font /usr/share/fonts/truetype/noto/NotoColorEmoji.ttf
//                        --font-dir /usr/share/fonts/truetype/dejavu --out build/assets
//
// Writes OUT/pack (catalog.json and the files of local entries) and OUT/bundles (the bundles,
// the same catalog.json and catalog.hash), the folder the devserver serves as remote content.
// Sticker sheets are drawn from the colour emoji font (a CBDT bitmap font, rendered at its fixed
// strike size), the watermark from a DejaVu font, the photosphere's pictures from simple shapes;
// the tutorial clips are drawn here and encoded
// by the module's MP4 recorder. Every catalogue, template and JSON file is
// checked with the engine's own parsers, so a broken source fails the build here.

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/Catalog.h"
#include "engine/assets/Checksum.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/image/Image.h"
#include "engine/image/ImageCodec.h"
#include "engine/image/ImageOps.h"
#include "platform/gif/GifSamples.h"
#include "platform/video/Mp4Recorder.h"
#include "platform/video/VideoDecoder.h"

#include <fmt/format.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Turns the command line into an Options value, from which PackBuilder::Run reads pack.json and
// makes the catalogue entries. Each kind of asset is drawn, encoded or copied by its own method,
// and all of them end in AddEntry, which writes a local file at once or holds the bytes back for a
// bundle. WriteCatalogs has to run last, because the catalogue records every entry and the size
// and hash of each finished bundle. Pictures are engine::Image values with rows running bottom-up,
// so drawing code that counts from the top flips the row. A failure is thrown up to main.
struct Options {
    fs::path sources;
    fs::path settings;
    fs::path emojiFont;
    fs::path fontDir;
    fs::path out;
};

// Carries the generator's own failures. Errors from JSON, the filesystem or number parsing keep
// their own types and need no wrapping, because main catches everything derived from
// std::exception.
class GeneratorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened throws, while an
// empty one gives an empty vector.
std::vector<std::uint8_t> ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw GeneratorError("cannot read " + file.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    return {bytes.begin(), bytes.end()};
}

// Creates the folders on the way, so callers can pass a path such as pack/sheets/x.png without
// preparing anything, and replaces a file that is already there.
void WriteFile(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // One check serves for both opening and writing: a write to a stream that did not open leaves
    // it in a failed state too.
    if (!out) {
        throw GeneratorError("cannot write " + file.string());
    }
}

void WriteText(const fs::path& file, const std::string& text) {
    WriteFile(file, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string AsText(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// --- FreeType ---------------------------------------------------------------------------------

class FreeType {
public:
    FreeType() {
        if (FT_Init_FreeType(&_library) != 0) {
            throw GeneratorError("FreeType cannot start");
        }
    }
    // Faces must be closed before this runs: ending the library also frees the faces still open,
    // and a FaceCloser running later would free its face a second time. Copying is ruled out for
    // the same reason, as two owners would end one library twice.
    ~FreeType() { FT_Done_FreeType(_library); }
    FreeType(const FreeType&) = delete;
    FreeType& operator=(const FreeType&) = delete;

    // Opens the first face in the file and hands it to the caller, who has to close it. No size is
    // chosen yet, so a strike or a pixel size must be set on the face before glyphs are loaded.
    FT_Face Open(const fs::path& file) {
        FT_Face face = nullptr;
        if (FT_New_Face(_library, file.c_str(), 0, &face) != 0) {
            throw GeneratorError("FreeType cannot open " + file.string());
        }
        return face;
    }

private:
    FT_Library _library = nullptr;
};

// Closes a face when the scope ends, also when an exception passes through. It is declared right
// after Open so that nothing can throw while the face has no owner.
struct FaceCloser {
    FT_Face face;
    ~FaceCloser() { FT_Done_Face(face); }
};

// One colour emoji as premultiplied RGBA, rows bottom-up.
engine::Image RenderEmoji(FT_Face face, char32_t codepoint) {
    // Index 0 means the font lacks the character. Loading it anyway would quietly draw the font's
    // replacement glyph, so the build stops here instead.
    const FT_UInt glyph = FT_Get_Char_Index(face, codepoint);
    if (glyph == 0) {
        throw GeneratorError(fmt::format("the emoji font has no glyph for U+{:04X}",
                                         static_cast<unsigned>(codepoint)));
    }
    // FT_LOAD_COLOR asks for the colour picture of the glyph, at the strike the caller has
    // selected on the face. The result lives in the face's single glyph slot, which the next load
    // overwrites, so the pixels are copied out below.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_COLOR) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        throw GeneratorError(
            fmt::format("U+{:04X} cannot be rendered", static_cast<unsigned>(codepoint)));
    }
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    // The copy below reads four bytes for each pixel. A grey bitmap has one, so it would be read
    // far beyond its rows.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_BGRA) {
        throw GeneratorError(
            fmt::format("U+{:04X} is not a colour bitmap", static_cast<unsigned>(codepoint)));
    }
    const int width = static_cast<int>(bitmap.width);
    const int height = static_cast<int>(bitmap.rows);
    engine::Image image(width, height, engine::PixelFormat::RGBA8);
    for (int row = 0; row < height; ++row) {
        // The pitch is the distance in bytes from one row to the next and may include padding, so
        // it is used here rather than width * 4.
        const unsigned char* source =
            bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
        // The bitmap starts with its top row and Image with its bottom one: at a height of 128,
        // source row 0 goes to row 127. The loop also swaps the first and third byte, from BGRA to
        // RGBA.
        std::uint8_t* target = image.Row(height - 1 - row);
        for (int x = 0; x < width; ++x) {
            target[x * 4 + 0] = source[x * 4 + 2];
            target[x * 4 + 1] = source[x * 4 + 1];
            target[x * 4 + 2] = source[x * 4 + 0];
            target[x * 4 + 3] = source[x * 4 + 3];
        }
    }
    return image;
}

// Premultiplied to straight alpha, for PNG.
void Unpremultiply(engine::Image& image) {
    auto pixels = image.Pixels();
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const int alpha = pixels[i + 3];
        if (alpha == 0) {
            // A fully transparent pixel has no colour to recover, and the division below would be
            // by zero.
            pixels[i] = pixels[i + 1] = pixels[i + 2] = 0;
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            // Adding half of alpha rounds to the nearest value: 64 at alpha 128 becomes (64 * 255
            // + 64) / 128 = 128. The cap is for a colour that stands above its alpha, for instance
            // after filtering, which would otherwise wrap around in eight bits.
            pixels[i + c] =
                static_cast<std::uint8_t>(std::min(255, (pixels[i + c] * 255 + alpha / 2) / alpha));
        }
    }
}

// Scales a premultiplied emoji to fit `cell` with a margin and centres it in a cell of its own.
engine::Image FitInCell(const engine::Image& emoji, int cell) {
    // The margin is a sixteenth of the cell but at least 2 pixels on each side. For a cell of 32
    // the box is 28, and an emoji of 136 x 128 gets the scale 28 / 136, the smaller of the two,
    // and so the size 28 x 26.
    const int margin = std::max(2, cell / 16);
    const int box = cell - 2 * margin;
    const float scale = std::min(static_cast<float>(box) / static_cast<float>(emoji.Width()),
                                 static_cast<float>(box) / static_cast<float>(emoji.Height()));
    const int width = std::max(1, static_cast<int>(std::lround(emoji.Width() * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(emoji.Height() * scale)));
    // Halving first keeps the bilinear filter from skipping source pixels on big reductions.
    engine::Image source = emoji;
    // Stops before a side would fall below its target, so the last resize never enlarges. For a
    // target of 28 x 26 the steps are 136 x 128, 68 x 64 and 34 x 32.
    while (source.Width() >= width * 2 && source.Height() >= height * 2) {
        source = engine::Resize(source, source.Width() / 2, source.Height() / 2);
    }
    const engine::Image scaled = engine::Resize(source, width, height);
    engine::Image out(cell, cell, engine::PixelFormat::RGBA8);
    // Splits the space left over evenly, with an odd pixel going to the right or the top: 28 x 26
    // in a cell of 32 starts at 2, 3. The pixels around it are not written, so they keep what a
    // new image starts with.
    const int x0 = (cell - width) / 2;
    const int y0 = (cell - height) / 2;
    for (int y = 0; y < height; ++y) {
        std::copy_n(scaled.Row(y), scaled.RowBytes(),
                    out.Row(y0 + y) + static_cast<size_t>(x0) * 4);
    }
    return out;
}

// --- sticker sheets ---------------------------------------------------------------------------

struct Sheet {
    engine::Image image;
    std::vector<engine::SpriteFrame> frames;
};

// Lays the emojis out row by row from the top left, each in a square cell, and records a named
// frame for each. The two lists run in parallel, so there must be a name for every emoji, and
// columns must be at least 1.
Sheet BuildSheet(const std::vector<engine::Image>& emojis, const std::vector<std::string>& names,
                 int cell, int columns) {
    const int count = static_cast<int>(emojis.size());
    const int cols = std::min(columns, count);
    // Rounds up so that a last row that is only partly filled still gets its space: 10 emojis in 4
    // columns need (10 + 3) / 4 = 3 rows.
    const int rows = (count + columns - 1) / columns;
    Sheet sheet;
    sheet.image = engine::Image(cols * cell, rows * cell, engine::PixelFormat::RGBA8);
    for (int i = 0; i < count; ++i) {
        engine::Image fitted = FitInCell(emojis[static_cast<size_t>(i)], cell);
        // Comes after the scaling on purpose. Filtering premultiplied pixels weighs each colour by
        // its alpha, so transparent neighbours do not darken the edges; the division is left for
        // the end because PNG stores straight alpha.
        Unpremultiply(fitted);
        const int column = i % columns;
        const int rowFromTop = i / columns;
        // Frames use the textures' bottom-left origin.
        const int x = column * cell;
        // With 3 rows, emoji 5 of a sheet with 4 columns is in row 1 from the top and so at y = (3
        // - 1 - 1) * cell, one cell above the bottom.
        const int y = (rows - 1 - rowFromTop) * cell;
        for (int row = 0; row < cell; ++row) {
            std::copy_n(fitted.Row(row), fitted.RowBytes(),
                        sheet.image.Row(y + row) + static_cast<size_t>(x) * 4);
        }
        // The frame covers the whole cell, margin included, so all frames of a sheet have the same
        // size whatever the shape of the emoji.
        sheet.frames.push_back({names[static_cast<size_t>(i)], x, y, cell, cell, {0.5f, 0.5f}});
    }
    return sheet;
}

// Takes bare hexadecimal digits, so "1F600" gives 128512. Text that does not start with a number
// makes std::stoul throw its own exception, which main reports as well.
char32_t ParseCodepoint(const std::string& hex) {
    size_t used = 0;
    const unsigned long value = std::stoul(hex, &used, 16);
    // std::stoul stops at the first character it cannot use, so the count of characters used has
    // to match the length. That refuses "1F44D 1F3FD", where only the first of two code points
    // would be taken.
    if (used != hex.size() || value > 0x10FFFF) {
        throw GeneratorError("not a code point: " + hex);
    }
    return static_cast<char32_t>(value);
}

// --- watermark --------------------------------------------------------------------------------

// How much `text` covers each pixel (0..1, rows top-down) of a width x height box, drawn at
// `pixelSize` (smaller when it would not fit the width) and centred.
std::vector<float> TextCoverage(FreeType& freeType, const fs::path& fontFile,
                                const std::string& text, int width, int height, int pixelSize) {
    FT_Face face = freeType.Open(fontFile);
    FaceCloser closer{face};
    // Measure first so the text is centred.
    auto measure = [&](int size) {
        // Leaves the face at this size as a side effect, and the drawing further down relies on
        // it: the glyphs come out at the size of the last measurement, which is also the one that
        // advance belongs to.
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
        int advance = 0;
        for (char c : text) {
            if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT) != 0) {
                throw GeneratorError("the font " + fontFile.string() + " cannot draw " +
                                     std::string(1, c));
            }
            // Advances are fixed-point numbers with 6 fractional bits, so the shift gives whole
            // pixels: 640 >> 6 = 10. The pen below moves by the same shifted values, which keeps
            // the measured and the drawn width equal.
            advance += static_cast<int>(face->glyph->advance.x >> 6);
        }
        return advance;
    };
    int advance = measure(pixelSize);
    // Keeps a tenth of the width free for the sides: a box of 360 leaves room for 324.
    const int room = width - width / 10;
    while (advance > room && pixelSize > 6) {
        // Shrinks the size in proportion to the overshoot, then measures again, since rounded
        // advances do not shrink exactly with the size. With room for 324 and an advance of 400 at
        // size 40, the next size is 40 * 324 / 400 = 32. It does not go below 6, so a very long
        // text can stay wider than the room.
        pixelSize = std::max(6, pixelSize * room / advance);
        advance = measure(pixelSize);
        if (advance > room) {
            --pixelSize;
        }
    }
    std::vector<float> coverage(static_cast<size_t>(width) * height, 0.0f);
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    // FreeType gives the descender as a negative number because it lies below the baseline; the
    // sign is turned to get a depth that can be added to the ascender.
    const int descender = static_cast<int>(-(face->size->metrics.descender >> 6));
    int penX = (width - advance) / 2;
    // Centres the font's line height rather than the ink of this text, so the baseline does not
    // depend on which letters occur. With a height of 64, an ascender of 45 and a descender of 11
    // it is at (64 - 56) / 2 + 45 = 49.
    const int baseline = (height - (ascender + descender)) / 2 + ascender;  // from the top
    for (char c : text) {
        FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER);
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        // The bitmap holds only the inked part of the glyph. bitmap_left shifts it from the pen,
        // and bitmap_top is how far its first row stands above the baseline, hence the subtraction
        // in rows counted from the top.
        const int left = penX + face->glyph->bitmap_left;
        const int top = baseline - face->glyph->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            for (unsigned x = 0; x < bitmap.width; ++x) {
                const int px = left + static_cast<int>(x);
                const int py = top + static_cast<int>(row);
                // Text wider than the box, or a glyph that leans over its edge, is cut off here
                // instead of writing outside the vector.
                if (px < 0 || py < 0 || px >= width || py >= height) {
                    continue;
                }
                const float value = bitmap.buffer[row * bitmap.pitch + x] / 255.0f;
                // Neighbouring glyph bitmaps may overlap. Keeping the larger value stops the faint
                // edge of one letter from erasing the solid part of the one before.
                float& cell = coverage[static_cast<size_t>(py) * width + px];
                cell = std::max(cell, value);
            }
        }
        penX += static_cast<int>(face->glyph->advance.x >> 6);
    }
    return coverage;
}

// Lays the letters over a copy of themselves moved right and down, and stores straight alpha, so
// the result can go to the PNG encoder without Unpremultiply.
engine::Image RenderWatermark(FreeType& freeType, const fs::path& fontFile, const std::string& text,
                              int width, int height) {
    const std::vector<float> coverage =
        TextCoverage(freeType, fontFile, text, width, height, height * 3 / 4);
    // White letters over a soft dark shadow, on a transparent ground.
    const int shadow = std::max(2, height / 40);
    engine::Image image(width, height, engine::PixelFormat::RGBA8);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // This local value hides the parameter of the same name; from here on it is the
            // letters' coverage at one pixel.
            const float text = coverage[static_cast<size_t>(y) * width + x];
            const int sx = x - shadow;
            const int sy = y - shadow;
            const float under = (sx >= 0 && sy >= 0)
                                    ? coverage[static_cast<size_t>(sy) * width + sx] * 0.55f
                                    : 0.0f;
            // The usual rule for laying one layer over another: the shadow counts only where the
            // letter leaves room. A letter coverage of 0.5 over a shadow of 0.55 gives 0.5 + 0.55
            // * 0.5 = 0.775.
            const float alpha = text + under * (1.0f - text);
            if (alpha <= 0.0f) {
                continue;
            }
            // The shadow is black, so only the letters add light, and dividing by alpha makes the
            // colour straight. For 0.5 over 0.775 the channel is 165 and the stored alpha 198.
            const float white = text / alpha;
            const auto channel = static_cast<std::uint8_t>(std::lround(255.0f * white));
            // Rows of the file image run top-down here; Image rows are bottom-up.
            image.SetPixel(x, height - 1 - y,
                           {channel, channel, channel,
                            static_cast<std::uint8_t>(std::lround(255.0f * alpha))});
        }
    }
    return image;
}

// --- pictures of the photosphere ---------------------------------------------------------------

// A white shape with soft edges on a transparent ground, for the photosphere's indicators and its
// guide line: "ring", "disc", "check" (a disc with a check mark cut out) or "chevrons" (arrow
// heads pointing along +x, one per square of the picture's height, for a texture that tiles).
engine::Image DrawShape(const std::string& shape, int width, int height) {
    // Also makes sure the loops below run at least once, since an unknown shape name is noticed
    // only while the first pixel is drawn.
    if (width < 4 || height < 4) {
        throw GeneratorError("the picture " + shape + " is too small");
    }
    engine::Image image(width, height, engine::PixelFormat::RGBA8);
    const float radius = 0.5f * static_cast<float>(std::min(width, height));
    const float cx = 0.5f * static_cast<float>(width);
    const float cy = 0.5f * static_cast<float>(height);
    // Coverage of a pixel whose signed distance to the shape's edge is `d` (inside < 0).
    auto cover = [](float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); };
    // Distance from (px, py) to the segment a-b.
    auto segment = [](float px, float py, float ax, float ay, float bx, float by) {
        const float vx = bx - ax;
        const float vy = by - ay;
        // The nearest point on the segment, as a fraction of its length. Clamping it to 0..1 makes
        // the distance beyond an end count from that end, which rounds the strokes. The two ends
        // must differ, or this divides by zero.
        const float t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0f,
                                   1.0f);
        return std::hypot(px - ax - t * vx, py - ay - t * vy);
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float px = static_cast<float>(x) + 0.5f;
            const float py = static_cast<float>(y) + 0.5f;
            const float r = std::hypot(px - cx, py - cy);
            float alpha = 0.0f;
            if (shape == "ring") {
                const float thickness = radius * 0.16f;
                // A band around the circle at radius - thickness. For a picture of 100 x 100 the
                // radius is 50 and the thickness 8, so the ring lies between 38 and 46 and stays
                // clear of the border.
                alpha = cover(std::abs(r - (radius - thickness)) - thickness * 0.5f);
            } else if (shape == "disc") {
                // The disc ends one pixel inside the picture, so that its soft edge is not cut off
                // where it comes closest to the border.
                alpha = cover(r - (radius - 1.0f));
            } else if (shape == "check") {
                // Rows grow upwards here (Image rows are bottom-up).
                const float stroke = radius * 0.12f;
                // Two strokes that meet at the low point: a short one down from the left and a
                // long one up to the right. Their distance is taken as one shape, so the joint is
                // not cut twice.
                const float mark = std::min(
                    segment(px, py, cx - radius * 0.45f, cy, cx - radius * 0.1f, cy - radius * 0.35f),
                    segment(px, py, cx - radius * 0.1f, cy - radius * 0.35f, cx + radius * 0.5f,
                            cy + radius * 0.35f));
                // Multiplying by what the mark leaves uncovered cuts it out of the disc, with both
                // edges kept soft.
                alpha = cover(r - (radius - 1.0f)) * (1.0f - cover(mark - stroke));
            } else if (shape == "chevrons") {
                const float cell = static_cast<float>(height);
                // Repeats the drawing in each square: at a height of 64, px = 100.5 gives u =
                // 36.5. The pattern tiles without a seam only when the width is a whole multiple
                // of the height.
                const float u = std::fmod(px, cell);
                const float stroke = cell * 0.1f;
                // Two strokes meeting at the tip, at 0.7 of the square. With the stroke's width
                // the arrow head spans 0.2 to 0.8 of it, so measuring within one square is enough:
                // nothing reaches into the next.
                const float d = std::min(segment(u, py, cell * 0.3f, cell * 0.15f, cell * 0.7f,
                                                 cell * 0.5f),
                                         segment(u, py, cell * 0.7f, cell * 0.5f, cell * 0.3f,
                                                 cell * 0.85f));
                alpha = cover(d - stroke);
            } else {
                throw GeneratorError("unknown picture shape " + shape);
            }
            // The colour is white even where alpha is 0, so a filter that mixes neighbouring
            // pixels of the texture finds no dark colour at the shape's edge.
            image.SetPixel(x, y, {255, 255, 255,
                                  static_cast<std::uint8_t>(std::lround(255.0f * alpha))});
        }
    }
    return image;
}

// --- tutorial clips ---------------------------------------------------------------------------

// What a tutorial clip shows: the view of a phone turning on the spot (a panorama of landmarks
// sliding past the horizon), the phone's outline, a ring filling as the sweep goes round, and
// a caption. Drawn frame by frame and encoded by the module's own MP4 recorder.
struct ClipDescription {
    std::string caption;
    fs::path font;
    int width = 360;
    int height = 640;
    int frameRate = 30;
    // Together with frameRate this gives the number of frames: 3.0 * 30 = 90. Videos starts from
    // these defaults and replaces those that pack.json names, but does not read a frame rate.
    double seconds = 3.0;
    int direction = 1;  // +1: the view slides left (the phone turns right); -1 the other way
};

// Mixes a colour into an opaque picture, with y counted from the top. Pixels outside are skipped,
// so the shapes can run over the edges. The strength comes from alpha alone: color.a is not used,
// and the picture's own alpha stays as it is. For example, 100 mixed with 200 at 0.5 gives 150.
void Blend(engine::Image& image, int x, int yFromTop, engine::Rgba8 color, float alpha) {
    if (x < 0 || yFromTop < 0 || x >= image.Width() || yFromTop >= image.Height() || alpha <= 0) {
        return;
    }
    std::uint8_t* p = image.Row(image.Height() - 1 - yFromTop) + static_cast<size_t>(x) * 4;
    const float a = std::min(alpha, 1.0f);
    p[0] = static_cast<std::uint8_t>(std::lround(p[0] + (color.r - p[0]) * a));
    p[1] = static_cast<std::uint8_t>(std::lround(p[1] + (color.g - p[1]) * a));
    p[2] = static_cast<std::uint8_t>(std::lround(p[2] + (color.b - p[2]) * a));
}

// Paints the layers from back to front, so their order decides what covers what. The caption must
// hold w * captionHeight values with its top row first, as TextCoverage returns them, and progress
// runs from 0 to 1.
engine::Image DrawClipFrame(const ClipDescription& clip, const std::vector<float>& caption,
                            int captionTop, int captionHeight, double progress) {
    const int w = clip.width;
    const int h = clip.height;
    engine::Image image(w, h, engine::PixelFormat::RGBA8);
    const int horizon = h * 11 / 20;
    // Sky and floor.
    for (int y = 0; y < h; ++y) {
        // Stays below 1, which keeps each channel within a byte: the sky goes from 40, 70, 120 at
        // the top to about 73, 114, 169 at the horizon.
        const double v = static_cast<double>(y) / h;
        const engine::Rgba8 color =
            y < horizon ? engine::Rgba8{static_cast<std::uint8_t>(40 + 60 * v),
                                        static_cast<std::uint8_t>(70 + 80 * v),
                                        static_cast<std::uint8_t>(120 + 90 * v), 255}
                        : engine::Rgba8{static_cast<std::uint8_t>(90 - 40 * v),
                                        static_cast<std::uint8_t>(80 - 40 * v),
                                        static_cast<std::uint8_t>(70 - 40 * v), 255};
        std::uint8_t* row = image.Row(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            row[x * 4 + 0] = color.r;
            row[x * 4 + 1] = color.g;
            row[x * 4 + 2] = color.b;
            row[x * 4 + 3] = 255;
        }
    }
    // Landmarks all around, one full turn across the clip.
    const engine::Rgba8 colors[] = {{214, 96, 77, 255},  {244, 165, 96, 255}, {120, 190, 120, 255},
                                    {90, 160, 210, 255}, {200, 120, 200, 255}, {240, 220, 110, 255}};
    const int landmarks = 6;
    // The panorama is three screens wide and comes back to its start at progress 1, so the clip
    // ends on the view it began with.
    const double turn = static_cast<double>(w) * 3.0;  // pixels of panorama in a full turn
    const double offset = clip.direction * progress * turn;
    for (int i = 0; i < landmarks; ++i) {
        // The ten extra turns keep the argument of fmod positive for both directions, as fmod
        // keeps the sign of its input. The result lies from -w up to 2 * w, so a landmark wraps
        // around while it is out of view. At w = 360 and progress 0.25, landmark 4 is at 720 - 270
        // = 450 in the panorama and at 90 on the screen.
        const double centre = std::fmod(i * turn / landmarks - offset + 10 * turn, turn) - w;
        // Varies the half width with i % 3 (36, 45 or 54 at w = 360) and the height below with i %
        // 2, so that neighbouring landmarks can be told apart.
        const int half = w / 10 + (i % 3) * w / 40;
        const int top = horizon - h / 8 - (i % 2) * h / 10;
        for (int y = top; y < horizon + h / 40; ++y) {
            for (int x = static_cast<int>(centre) - half; x < static_cast<int>(centre) + half; ++x) {
                Blend(image, x, y, colors[i], 1.0f);
            }
        }
    }
    // The phone's outline.
    const int phoneW = w * 5 / 12;
    const int phoneH = phoneW * 2;
    const int left = (w - phoneW) / 2;
    const int top = (h - phoneH) / 2;
    const int border = std::max(3, w / 90);
    for (int y = top; y < top + phoneH; ++y) {
        for (int x = left; x < left + phoneW; ++x) {
            const bool edge = x < left + border || x >= left + phoneW - border ||
                              y < top + border || y >= top + phoneH - border;
            if (edge) {
                Blend(image, x, y, {250, 250, 250, 255}, 0.95f);
            }
        }
    }
    // The sweep's ring, filling clockwise from the top.
    const double cx = w / 2.0;
    const double cy = h * 0.14;
    const double radius = w * 0.09;
    const double thickness = std::max(3.0, w / 70.0);
    const double pi = std::acos(-1.0);
    for (int y = static_cast<int>(cy - radius - thickness); y <= cy + radius + thickness; ++y) {
        for (int x = static_cast<int>(cx - radius - thickness); x <= cx + radius + thickness; ++x) {
            const double dx = x - cx;
            const double dy = y - cy;
            const double distance = std::hypot(dx, dy);
            // Full inside the band around the radius, falling to 0 over one pixel at each edge.
            const double coverage = std::clamp(thickness / 2 - std::abs(distance - radius) + 0.5,
                                               0.0, 1.0);
            if (coverage <= 0) {
                continue;
            }
            // Rows count downwards here, so -dy points up. Passing dx first puts 0 at the top and
            // makes the angle grow to the right; a point straight to the right gets a quarter turn
            // and is filled from progress 0.25.
            double angle = std::atan2(dx, -dy);  // 0 at the top, clockwise
            if (angle < 0) {
                angle += 2 * pi;
            }
            const bool filled = angle <= progress * 2 * pi;
            Blend(image, x, y, filled ? engine::Rgba8{90, 220, 120, 255}
                                      : engine::Rgba8{255, 255, 255, 255},
                  static_cast<float>(coverage * (filled ? 1.0 : 0.35)));
        }
    }
    // The caption on a dark band.
    for (int y = 0; y < captionHeight; ++y) {
        for (int x = 0; x < w; ++x) {
            // The band is darkened before the letters go on, so white text stays readable over
            // bright landmarks and is not dimmed itself.
            Blend(image, x, captionTop + y, {0, 0, 0, 255}, 0.45f);
            Blend(image, x, captionTop + y, {255, 255, 255, 255},
                  caption[static_cast<size_t>(y) * w + x]);
        }
    }
    return image;
}

// Encodes the clip into `file` and checks that it decodes to the frames it was given.
void EncodeClip(FreeType& freeType, const ClipDescription& clip, const fs::path& file) {
    const int frames = static_cast<int>(std::lround(clip.seconds * clip.frameRate));
    // With a single frame the progress computed below would divide by zero.
    if (frames < 2 || clip.width % 2 != 0 || clip.height % 2 != 0) {
        throw GeneratorError("a tutorial clip needs an even size and at least two frames");
    }
    const int captionHeight = clip.height / 10;
    // Leaves a twentieth of the height free below the band. For a height of 640 the band is 64
    // high and starts at 640 - 64 - 32 = 544.
    const int captionTop = clip.height - captionHeight - clip.height / 20;
    // Drawn once for all frames, since the caption does not change during the clip.
    const std::vector<float> caption = TextCoverage(freeType, clip.font, clip.caption, clip.width,
                                                    captionHeight, captionHeight / 2);
    platform::MediaRecorderSettings settings;
    settings.Width = clip.width;
    settings.Height = clip.height;
    settings.FrameRate = clip.frameRate;
    settings.Bitrate = 800'000;  // small files: the pack ships inside the app
    platform::Mp4RecorderOptions options;
    options.Preset = "veryfast";
    platform::Mp4Recorder recorder(settings, file, options);
    // The time between frames in nanoseconds, rounded down: 33333333 at 30 frames a second. Each
    // time stamp is a multiple of it, so the steps are all equal.
    const std::int64_t step = 1'000'000'000 / clip.frameRate;
    for (int i = 0; i < frames; ++i) {
        // Dividing by frames - 1 lets the last frame reach exactly 1, where the ring is closed.
        const engine::Image frame = DrawClipFrame(clip, caption, captionTop, captionHeight,
                                                  static_cast<double>(i) / (frames - 1));
        // A build tool has time: wait for room rather than let the recorder drop a frame.
        while (recorder.QueuedFrameCount() >= options.QueueCapacity) {
            std::this_thread::yield();
        }
        recorder.CommitFrame(frame.Pixels(), i * step);
    }
    (void)recorder.FinishWritingBlocking();
    // Has to follow the blocking finish, because the file can be read back only once it is
    // completely written. A frame lost on the way shows in the count.
    const auto decoder = platform::VideoDecoder::OpenFile(file);
    if (decoder->Info().FrameCount != frames || decoder->Info().Width != clip.width) {
        throw GeneratorError(fmt::format("the clip {} does not read back as {} frames of {} x {}",
                                         file.string(), frames, clip.width, clip.height));
    }
}

// --- the pack ---------------------------------------------------------------------------------

class PackBuilder {
public:
    explicit PackBuilder(Options options) : _options(std::move(options)) {
        _pack = _options.out / "pack";
        _bundles = _options.out / "bundles";
    }

    // Meant to run once for each builder, since the entries and bundle contents pile up in the
    // members.
    void Run() {
        // Parsed before the old output is removed, so a missing or malformed pack.json leaves the
        // previous pack in place.
        const Json description = Json::parse(AsText(ReadFile(_options.sources / "pack.json")));
        fs::remove_all(_pack);
        fs::remove_all(_bundles);
        fs::create_directories(_pack);
        fs::create_directories(_bundles);
        // Must come before the entries are made, because AddEntry refuses a bundle name it does
        // not find here.
        for (const auto& bundle : description.at("bundles")) {
            _bundleFiles[bundle.at("name").get<std::string>()] =
                bundle.at("file").get<std::string>();
        }

        Stickers(description.at("stickers"));
        Fonts(description.at("fonts"));
        Watermark(description.at("watermark"));
        Pictures(description.at("pictures"));
        Templates(description.at("templates"));
        Videos(description.at("videos"));
        JsonData(description.at("json"));
        // The only optional section. For the others at() throws when the key is missing.
        if (description.contains("gifs")) {
            Gifs(description.at("gifs"));
        }
        Settings(description.at("settings"));
        WriteCatalogs(description.at("contentVersion").get<std::string>());
    }

private:
    // The one way into the catalogue. An entry without a bundle becomes a file under pack at once;
    // the bytes of a bundled one wait in memory until WriteCatalogs. The entry is recorded only
    // after that has worked, and the order of the calls is the order of the list handed to the
    // catalogue.
    void AddEntry(engine::CatalogEntry entry, const std::vector<std::uint8_t>& bytes) {
        if (entry.Bundle.empty()) {
            WriteFile(_pack / entry.File, bytes);
        } else {
            if (_bundleFiles.count(entry.Bundle) == 0) {
                throw GeneratorError("entry " + entry.Key + " names the unknown bundle " +
                                     entry.Bundle);
            }
            _bundleContents[entry.Bundle].push_back({entry.File, bytes});
        }
        _entries.push_back(std::move(entry));
    }

    // A missing "labels" means none, while one of the wrong type makes the JSON library throw.
    static std::vector<std::string> Labels(const Json& item) {
        std::vector<std::string> labels;
        if (item.contains("labels")) {
            labels = item.at("labels").get<std::vector<std::string>>();
        }
        return labels;
    }

    // Makes two sheets for each category, one at the sticker size and one at the icon size. Each
    // emoji is rendered once at the font's own size and scaled down separately for each sheet.
    void Stickers(const Json& stickers) {
        FT_Face face = _freeType.Open(_options.emojiFont);
        FaceCloser closer{face};
        if (face->num_fixed_sizes < 1) {
            throw GeneratorError("the emoji font has no bitmap strike");
        }
        // A CBDT font is drawn at its fixed strike; it cannot be scaled by FreeType.
        FT_Select_Size(face, 0);
        const int cell = stickers.at("cellSize").get<int>();
        const int iconCell = stickers.at("iconCellSize").get<int>();
        const int columns = stickers.at("columns").get<int>();
        const std::string sheetLabel = stickers.at("sheetLabel").get<std::string>();
        const std::string iconLabel = stickers.at("iconLabel").get<std::string>();
        for (const auto& theme : stickers.at("themes")) {
            const std::string themeName = theme.at("theme").get<std::string>();
            for (const auto& category : theme.at("categories")) {
                const std::string categoryName = category.at("category").get<std::string>();
                // The sheet's key joins the two names with '_'. If they could contain it, theme
                // "a_b" with category "c" and theme "a" with category "b_c" would both become
                // Atlas_a_b_c.
                if (categoryName.find('_') != std::string::npos ||
                    themeName.find('_') != std::string::npos) {
                    throw GeneratorError("theme and category names may not contain '_': " +
                                         themeName + "/" + categoryName);
                }
                std::vector<engine::Image> emojis;
                std::vector<std::string> stickerNames;
                std::vector<std::string> iconNames;
                for (const auto& sticker : category.at("stickers")) {
                    const std::string name = sticker.at("name").get<std::string>();
                    emojis.push_back(RenderEmoji(
                        face, ParseCodepoint(sticker.at("codepoint").get<std::string>())));
                    // The different endings keep the frame names of the sticker sheet and the icon
                    // sheet apart.
                    stickerNames.push_back(name + "_sticker");
                    iconNames.push_back(name + "_icon");
                }
                const std::string prefix = "Atlas_" + themeName + "_" + categoryName;
                AddSheet(prefix + "_Stickers", BuildSheet(emojis, stickerNames, cell, columns),
                         {sheetLabel, "Theme_" + themeName});
                AddSheet(prefix + "_Icons", BuildSheet(emojis, iconNames, iconCell, columns),
                         {iconLabel, "Theme_" + themeName});
            }
        }
    }

    // Sheets name no bundle, so AddEntry writes the PNG to the pack straight away. The key also
    // serves as the file name, so it has to be one that a path can hold.
    void AddSheet(const std::string& key, const Sheet& sheet, std::vector<std::string> labels) {
        engine::CatalogEntry entry;
        entry.Key = key;
        entry.Type = engine::AssetType::SpriteSheet;
        entry.File = "sheets/" + key + ".png";
        entry.Labels = std::move(labels);
        entry.Frames = sheet.frames;
        AddEntry(std::move(entry), engine::EncodePng(sheet.image));
    }

    // Ships the font files unchanged and gives the one named by "default" an extra label.
    void Fonts(const Json& fonts) {
        const std::string label = fonts.at("label").get<std::string>();
        const std::string defaultFont = fonts.at("default").get<std::string>();
        bool defaultSeen = false;
        for (const auto& font : fonts.at("items")) {
            const std::string name = font.at("name").get<std::string>();
            const std::string file = font.at("file").get<std::string>();
            engine::CatalogEntry entry;
            entry.Key = "Font_" + name;
            entry.Name = name;
            entry.Type = engine::AssetType::Font;
            entry.File = "fonts/" + file;
            entry.Labels = {label};
            if (name == defaultFont) {
                entry.Labels.push_back("DefaultFont");
                defaultSeen = true;
            }
            AddEntry(std::move(entry), ReadFile(_options.fontDir / file));
        }
        // A misspelt default would otherwise give a pack in which no font carries the DefaultFont
        // label.
        if (!defaultSeen) {
            throw GeneratorError("the default font " + defaultFont + " is not in the list");
        }
    }

    void Watermark(const Json& watermark) {
        const engine::Image image =
            RenderWatermark(_freeType, _options.fontDir / watermark.at("font").get<std::string>(),
                            watermark.at("text").get<std::string>(),
                            watermark.at("width").get<int>(), watermark.at("height").get<int>());
        engine::CatalogEntry entry;
        entry.Key = watermark.at("key").get<std::string>();
        entry.Type = engine::AssetType::Texture;
        entry.File = "textures/" + entry.Key + ".png";
        entry.Labels = Labels(watermark);
        AddEntry(std::move(entry), engine::EncodePng(image));
    }

    void Pictures(const Json& pictures) {
        for (const auto& item : pictures) {
            engine::CatalogEntry entry;
            entry.Key = item.at("key").get<std::string>();
            entry.Type = engine::AssetType::Texture;
            entry.File = "textures/" + entry.Key + ".png";
            entry.Labels = Labels(item);
            AddEntry(std::move(entry),
                     engine::EncodePng(DrawShape(item.at("shape").get<std::string>(),
                                                 item.at("width").get<int>(),
                                                 item.at("height").get<int>())));
        }
    }

    // Of the entry kinds built here, the only one that can go into a bundle; without "bundle" the
    // template is a local file. The path in "file" is used twice, below the sources for reading
    // and as the entry's place in the pack.
    void Templates(const Json& templates) {
        for (const auto& item : templates) {
            engine::CatalogEntry entry;
            entry.Key = item.at("key").get<std::string>();
            entry.Type = engine::AssetType::Template;
            entry.File = item.at("file").get<std::string>();
            entry.Bundle = item.value("bundle", std::string());
            entry.Labels = Labels(item);
            auto bytes = ReadFile(_options.sources / entry.File);
            (void)engine::ObjectTemplate::Parse(AsText(bytes), entry.Key);
            AddEntry(std::move(entry), bytes);
        }
    }

    // Real MP4s, drawn and encoded here; "clip" in pack.json says what each shows.
    void Videos(const Json& videos) {
        // Lies beside pack and bundles, so the working files are not shipped. The recorder needs a
        // real file to write to, which is then read back and added like any other asset.
        const fs::path scratch = _options.out / "clips";
        fs::create_directories(scratch);
        for (const auto& item : videos) {
            engine::CatalogEntry entry;
            entry.Key = item.at("key").get<std::string>();
            entry.Type = engine::AssetType::VideoClip;
            entry.File = item.at("file").get<std::string>();
            entry.Labels = Labels(item);
            const Json& description = item.at("clip");
            ClipDescription clip;
            clip.caption = description.at("caption").get<std::string>();
            clip.font = _options.fontDir / description.at("font").get<std::string>();
            // The present value is passed as the fallback, so a setting missing from pack.json
            // keeps the default of ClipDescription.
            clip.width = description.value("width", clip.width);
            clip.height = description.value("height", clip.height);
            clip.seconds = description.value("seconds", clip.seconds);
            clip.direction = description.value("direction", clip.direction);
            const fs::path file = scratch / (entry.Key + ".mp4");
            EncodeClip(_freeType, clip, file);
            AddEntry(std::move(entry), ReadFile(file));
        }
        fs::remove_all(scratch);
    }

    // Animated GIFs the app ships, drawn here: binary entries, local (never in a bundle), so
    // that each is also a plain file under the catalogue folder, the app's read-only content.
    void Gifs(const Json& items) {
        for (const auto& item : items) {
            engine::CatalogEntry entry;
            entry.Key = item.at("key").get<std::string>();
            entry.Type = engine::AssetType::Binary;
            entry.File = item.at("file").get<std::string>();
            entry.Labels = Labels(item);
            AddEntry(std::move(entry),
                     platform::SampleStickerGif(item.value("sample", 0), item.value("size", 160)));
        }
    }

    void JsonData(const Json& items) {
        for (const auto& item : items) {
            engine::CatalogEntry entry;
            entry.Key = item.at("key").get<std::string>();
            entry.Type = engine::AssetType::Json;
            entry.File = item.at("file").get<std::string>();
            entry.Labels = Labels(item);
            auto bytes = ReadFile(_options.sources / entry.File);
            // Checked before the entry is added, so a broken file is not copied into the pack. The
            // bytes are shipped as they were read, not as the parser would print them.
            CheckJson(bytes, entry.File);
            AddEntry(std::move(entry), bytes);
        }
    }

    // The settings files go in unchanged, one entry each, keyed by their path without ".json".
    void Settings(const Json& settings) {
        const std::string prefix = settings.at("keyPrefix").get<std::string>();
        const auto labels = Labels(settings);
        std::vector<fs::path> files;
        for (const auto& item : fs::recursive_directory_iterator(_options.settings)) {
            if (item.is_regular_file() && item.path().extension() == ".json") {
                files.push_back(fs::relative(item.path(), _options.settings));
            }
        }
        // A directory walk has no fixed order. Sorting makes the same settings give the same list
        // of entries and keeps the catalogue's hash from changing between machines.
        std::sort(files.begin(), files.end());
        for (const auto& relative : files) {
            const std::string path = relative.generic_string();
            engine::CatalogEntry entry;
            // Cuts off the 5 characters of ".json", which the filter above guarantees:
            // "camera/zoom.json" becomes "camera/zoom" behind the prefix. generic_string uses
            // forward slashes on all platforms, so keys do not depend on where the pack is built.
            entry.Key = prefix + path.substr(0, path.size() - 5);
            entry.Type = engine::AssetType::Json;
            entry.File = "settings/" + path;
            entry.Labels = labels;
            auto bytes = ReadFile(_options.settings / relative);
            CheckJson(bytes, entry.File);
            AddEntry(std::move(entry), bytes);
        }
    }

    // Parsing without exceptions returns a discarded value on bad input, which lets the error name
    // the file. Only the syntax is checked, not which fields there are.
    static void CheckJson(const std::vector<std::uint8_t>& bytes, const std::string& file) {
        if (Json::parse(AsText(bytes), nullptr, false).is_discarded()) {
            throw GeneratorError(file + " is not valid JSON");
        }
    }

    void WriteCatalogs(const std::string& contentVersion) {
        std::vector<engine::CatalogBundle> bundles;
        for (const auto& [name, file] : _bundleFiles) {
            // The bundles come in the order of their names. One that no entry uses gets an empty
            // list here and is still written and listed.
            const auto bytes = engine::BuildAssetBundle(_bundleContents[name]);
            WriteFile(_bundles / file, bytes);
            // Size and hash are taken from the very bytes that were written, so the bundle has to
            // be built before the catalogue that describes it.
            bundles.push_back({name, file, bytes.size(), engine::Sha256Hex(bytes)});
        }
        const engine::Catalog catalog =
            engine::Catalog::FromParts(contentVersion, bundles, _entries, "generated catalogue");
        const std::string text = catalog.ToJson();
        // Read back with the engine's parser: what the pack ships is what the catalogue accepts.
        (void)engine::Catalog::Parse(text, "generated catalogue");
        WriteText(_pack / "catalog.json", text);
        WriteText(_bundles / "catalog.json", text);
        // The hash covers the catalogue text exactly as written to both folders; the line break
        // belongs to this file alone and is not part of what was hashed.
        WriteText(_bundles / "catalog.hash", engine::Sha256Hex(text) + "\n");
        std::printf("asset pack: %zu entries, %zu bundle(s) in %s\n", _entries.size(),
                    bundles.size(), _options.out.string().c_str());
    }

    Options _options;
    fs::path _pack;
    fs::path _bundles;
    FreeType _freeType;
    std::vector<engine::CatalogEntry> _entries;
    // From the name of a bundle to its file below the bundles folder, filled by Run from
    // pack.json.
    std::map<std::string, std::string> _bundleFiles;
    // The bytes of bundled entries, by bundle name, held until WriteCatalogs packs them.
    std::map<std::string, std::vector<engine::BundleInput>> _bundleContents;
};

// Reads pairs of a name and a value. The word after a name is taken as its value whatever it looks
// like, and a repeated option keeps the last one.
Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // Checked before the name is looked at, so an unknown word at the very end is reported as
        // missing its value.
        if (i + 1 >= argc) {
            throw GeneratorError("missing value after " + name);
        }
        const fs::path value = argv[++i];
        if (name == "--sources") {
            options.sources = value;
        } else if (name == "--settings") {
            options.settings = value;
        } else if (name == "--emoji-font") {
            options.emojiFont = value;
        } else if (name == "--font-dir") {
            options.fontDir = value;
        } else if (name == "--out") {
            options.out = value;
        } else {
            throw GeneratorError("unknown option " + name);
        }
    }
    // All five are required. An option given an empty value counts as missing too.
    if (options.sources.empty() || options.settings.empty() || options.emojiFont.empty() ||
        options.fontDir.empty() || options.out.empty()) {
        throw GeneratorError(
            "usage: trelk-pack-generator --sources DIR --settings DIR --emoji-font FILE "
            "--font-dir DIR --out DIR");
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // The builder is a temporary that is gone by the end of this statement, so FreeType is
        // shut down before the program returns.
        PackBuilder(ParseOptions(argc, argv)).Run();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "trelk-pack-generator: %s\n", error.what());
        return 1;
    }
}
