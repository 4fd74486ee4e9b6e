/*
 * Generates repeatable test pictures, measures how far two pictures differ, and assembles PNG
 * files in memory. Build drives the PNG half: AppendScanline pulls samples through the layout's
 * callback into raw rows, ZlibStored wraps those rows, and Chunk adds the length, type and CRC
 * around the result. Header supplies the signature and first chunk, so its bytes have to lead the
 * output. Layout values are written as given, without validation, so the caller decides whether
 * the file is well formed.
 */
#include "TestImages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace engine::testing {

Image NoiseImage(int width, int height, PixelFormat format, std::uint32_t seed) {
    Image image(width, height, format);
    std::mt19937 random(seed);
    for (std::uint8_t& byte : image.Pixels()) {
        // The standard fixes mt19937's output sequence, so a seed yields the same bytes with any
        // standard library; the distribution classes carry no such promise.
        byte = static_cast<std::uint8_t>(random() & 0xFF);
    }
    return image;
}

Image PhotoLikeImage(int width, int height, PixelFormat format) {
    Image image(width, height, format);
    const double w = width;
    const double h = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double r = 255.0 * x / w;
            double g = 255.0 * y / h;
            // The sine repeats about every 628 pixels of x + y and swings blue over the full 0 to
            // 255.
            double b = 127.5 + 127.5 * std::sin((x + y) * 0.01);
            // Three soft discs of different colours.
            const double discs[3][5] = {
                {0.3, 0.3, 0.15, 200, -80}, {0.7, 0.6, 0.2, -120, 60}, {0.5, 0.85, 0.1, 40, 120}};
            // A disc row holds centre x, centre y and radius as fractions of the image size, then
            // the amounts added to red and blue. On a non-square image the discs therefore become
            // ellipses.
            for (const auto& disc : discs) {
                const double dx = x / w - disc[0];
                const double dy = y / h - disc[1];
                // Gaussian falloff: 1 at the centre and about 0.37 at one radius, with no hard
                // edge.
                const double fall = std::exp(-(dx * dx + dy * dy) / (disc[2] * disc[2]));
                r += disc[3] * fall;
                b += disc[4] * fall;
            }
            // The discs push sums out of range. At the first disc's centre red is about 76 + 200 =
            // 276, which would wrap to 20 in a byte without the clamp.
            auto clamp = [](double v) {
                return static_cast<std::uint8_t>(std::lround(std::min(255.0, std::max(0.0, v))));
            };
            // Alpha falls with the row, from 255 at the top towards 128 at the bottom, so it
            // varies like the colours do.
            image.SetPixel(x, y, Rgba8{clamp(r), clamp(g), clamp(b), clamp(255.0 - 0.5 * g)});
        }
    }
    return image;
}

double MeanAbsoluteError(const Image& a, const Image& b) {
    // The loop below indexes b with a's size, so the buffers must agree in length and layout.
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Format() != b.Format()) {
        throw std::invalid_argument("MeanAbsoluteError: different images");
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < a.Pixels().size(); ++i) {
        sum += std::abs(int{a.Pixels()[i]} - int{b.Pixels()[i]});
    }
    // Images without pixels count as equal; dividing would give 0/0, a NaN.
    return a.Pixels().empty() ? 0.0 : sum / static_cast<double>(a.Pixels().size());
}

namespace png {

namespace {

// PNG integers and the zlib checksum are stored high byte first. Shifting gives that order on any
// host: 0x00000102 becomes 0, 0, 1, 2.
void AppendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// Packs the samples of the given pixels of one file row, most significant bits first, with the
// "no filter" byte in front.
void AppendScanline(std::vector<std::uint8_t>& out, const Layout& layout, std::uint32_t y,
                    std::uint32_t firstX, std::uint32_t stepX) {
    out.push_back(0);
    const int channels = ChannelCount(layout.colorType);
    std::uint32_t bitBuffer = 0;
    int bitCount = 0;
    for (std::uint32_t x = firstX; x < layout.width; x += stepX) {
        for (int c = 0; c < channels; ++c) {
            const std::uint32_t value = layout.sample(x, y, c);
            if (layout.bitDepth == 16) {
                out.push_back(static_cast<std::uint8_t>(value >> 8));
                out.push_back(static_cast<std::uint8_t>(value));
            } else if (layout.bitDepth == 8) {
                out.push_back(static_cast<std::uint8_t>(value));
            } else {
                // The value is not masked, so a sample must fit the bit depth; a larger one would
                // overwrite the bits of its neighbours already in the buffer.
                bitBuffer = (bitBuffer << layout.bitDepth) | value;
                bitCount += layout.bitDepth;
                // Depths 1, 2 and 4 divide 8, so the count lands exactly on 8 and no sample
                // straddles two bytes.
                if (bitCount == 8) {
                    out.push_back(static_cast<std::uint8_t>(bitBuffer));
                    bitBuffer = 0;
                    bitCount = 0;
                }
            }
        }
    }
    if (bitCount > 0) {
        // Rows end on a byte boundary, with the unused low bits zero. Three 1-bit samples 1, 0, 1
        // leave 5 in the buffer, and 5 << 5 writes 0xA0.
        out.push_back(static_cast<std::uint8_t>(bitBuffer << (8 - bitCount)));
    }
}

}  // namespace

int ChannelCount(ColorType colorType) {
    switch (colorType) {
        case Grey:
        case Palette:
            return 1;
        case GreyAlpha:
            return 2;
        case Rgb:
            return 3;
        case Rgba:
            return 4;
    }
    // Reached only by a value cast to ColorType that is not an enumerator; scanlines then hold
    // just their filter byte.
    return 0;
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
            // polynomial is applied only when the bit shifted out was 1.
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
    }
    return crc ^ 0xFFFFFFFFU;
}

std::vector<std::uint8_t> Chunk(std::string_view type, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> out;
    AppendBigEndian(out, static_cast<std::uint32_t>(payload.size()));
    // The CRC covers type and payload but not the length, hence the separate buffer. The type must
    // be four characters for the chunk to parse.
    std::vector<std::uint8_t> typed(type.begin(), type.end());
    typed.insert(typed.end(), payload.begin(), payload.end());
    out.insert(out.end(), typed.begin(), typed.end());
    AppendBigEndian(out, Crc32(typed));
    return out;
}

std::vector<std::uint8_t> Header(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth,
                                 ColorType colorType, bool interlaced) {
    std::vector<std::uint8_t> payload;
    AppendBigEndian(payload, width);
    AppendBigEndian(payload, height);
    payload.push_back(bitDepth);
    payload.push_back(colorType);
    payload.push_back(0);  // deflate
    payload.push_back(0);  // adaptive filtering
    payload.push_back(interlaced ? 1 : 0);
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const std::vector<std::uint8_t> chunk = Chunk("IHDR", payload);
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

std::vector<std::uint8_t> ZlibStored(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out = {0x78, 0x01};
    std::size_t offset = 0;
    // The body runs at least once, so empty data still gets the final block that a deflate stream
    // must end with.
    do {
        // A stored block's length field has 16 bits. 70000 bytes become a block of 65535 flagged 0
        // and a last one of 4465 flagged 1.
        const std::size_t length = std::min<std::size_t>(65535, data.size() - offset);
        const bool last = offset + length == data.size();
        out.push_back(last ? 1 : 0);
        // Length and its complement go low byte first, unlike the PNG fields: 4465 is 0x1171 and
        // gives 71 11 8E EE.
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
                   data.begin() + static_cast<std::ptrdiff_t>(offset + length));
        offset += length;
    } while (offset < data.size());
    // Adler-32 runs over the uncompressed data and starts at a = 1. A single byte 5 gives a = 6
    // and b = 6, stored as 0x00060006.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    AppendBigEndian(out, (b << 16) | a);
    return out;
}

std::vector<std::uint8_t> Build(const Layout& layout) {
    std::vector<std::uint8_t> raw;
    if (layout.interlaced) {
        // Adam7: (first column, first row, column step, row step) of each pass.
        constexpr std::uint32_t Passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8},
                                                {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2},
                                                {0, 1, 1, 2}};
        for (const auto& pass : Passes) {
            // In a 1x1 image only the first pass survives. Without this test, a pass starting
            // right of a narrow image would still add filter bytes and shift the later data.
            if (pass[0] >= layout.width || pass[1] >= layout.height) {
                continue;  // an empty pass has no rows at all
            }
            for (std::uint32_t y = pass[1]; y < layout.height; y += pass[3]) {
                AppendScanline(raw, layout, y, pass[0], pass[2]);
            }
        }
    } else {
        for (std::uint32_t y = 0; y < layout.height; ++y) {
            AppendScanline(raw, layout, y, 0, 1);
        }
    }
    std::vector<std::uint8_t> out =
        Header(layout.width, layout.height, layout.bitDepth, layout.colorType, layout.interlaced);
    auto append = [&out](const std::vector<std::uint8_t>& chunk) {
        out.insert(out.end(), chunk.begin(), chunk.end());
    };
    // Order matters to a decoder: PLTE comes before tRNS, and both come before IDAT.
    if (!layout.palette.empty()) {
        append(Chunk("PLTE", layout.palette));
    }
    if (!layout.transparency.empty()) {
        append(Chunk("tRNS", layout.transparency));
    }
    append(Chunk("IDAT", ZlibStored(raw)));
    append(Chunk("IEND", {}));
    return out;
}

}  // namespace png

}  // namespace engine::testing
