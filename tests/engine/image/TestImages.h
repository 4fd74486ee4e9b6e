#pragma once
// Pictures and hand-built files shared by the image tests.

#include "engine/image/Image.h"
#include "engine/image/ImageError.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

namespace engine {

// Failure messages name the kind instead of dumping its bytes.
inline void PrintTo(ImageErrorKind kind, std::ostream* out) {
    *out << ToString(kind);
}

}  // namespace engine

namespace engine::testing {

// Every byte from a fixed-seed generator: worst case for codecs, best case for spotting a
// misplaced pixel.
[[nodiscard]] Image NoiseImage(int width, int height, PixelFormat format, std::uint32_t seed = 1);

// Smooth diagonal gradients with a few soft discs: what a camera picture looks like to a codec.
[[nodiscard]] Image PhotoLikeImage(int width, int height, PixelFormat format);

// Mean over all channels of |a - b|; the images must have the same size and format.
[[nodiscard]] double MeanAbsoluteError(const Image& a, const Image& b);

// PNG files written byte by byte (stored deflate blocks, CRC and Adler-32 computed here), so that
// the decoder is checked against the format rather than against libpng's own writer.
namespace png {

enum ColorType : std::uint8_t { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };

[[nodiscard]] int ChannelCount(ColorType colorType);

struct Layout {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint8_t bitDepth = 8;
    ColorType colorType = Rgb;
    bool interlaced = false;
    std::vector<std::uint8_t> palette;       // PLTE payload (RGB triples), palette images only
    std::vector<std::uint8_t> transparency;  // tRNS payload, when not empty
    // Sample c of the pixel at column x of file row y (row 0 = top), at the file's bit depth.
    std::function<std::uint32_t(std::uint32_t x, std::uint32_t y, int c)> sample;
};

[[nodiscard]] std::uint32_t Crc32(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::vector<std::uint8_t> Chunk(std::string_view type,
                                              std::span<const std::uint8_t> payload);
[[nodiscard]] std::vector<std::uint8_t> Header(std::uint32_t width, std::uint32_t height,
                                               std::uint8_t bitDepth, ColorType colorType,
                                               bool interlaced);
// A zlib stream of stored (uncompressed) blocks.
[[nodiscard]] std::vector<std::uint8_t> ZlibStored(std::span<const std::uint8_t> data);
[[nodiscard]] std::vector<std::uint8_t> Build(const Layout& layout);

}  // namespace png

}  // namespace engine::testing
