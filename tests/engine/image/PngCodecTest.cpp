/*
 * Tests EncodePng and DecodePng together and each one apart. Round trips show that no pixel is
 * lost; files from the encoder are also taken apart by chunk, inflated with zlib and read by
 * libpng, while files built from a png::Layout feed the decoder with layouts the encoder tests do
 * not produce. The parameterised test at the end computes each expected pixel from the same sample
 * function that filled the file. PNG rows run top-down and Image rows bottom-up, so comparisons
 * with file rows flip y.
 */
#include "engine/image/ImageCodec.h"
#include "engine/image/ImageError.h"

#include "TestImages.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>

namespace engine {
namespace {

using testing::NoiseImage;
namespace png = testing::png;

TEST(PngCodec, RoundTripIsExactForBothFormatsAndOddSizes) {
    const struct {
        int width;
        int height;
    } sizes[] = {{1, 1}, {7, 5}, {33, 17}, {2, 301}, {300, 3}};
    for (PixelFormat format : {PixelFormat::RGBA8, PixelFormat::RGB8}) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) +
                         (format == PixelFormat::RGBA8 ? " RGBA8" : " RGB8"));
            // The seed is derived from the size, 7 * 31 + 5 = 222 for 7 x 5, so the noise differs
            // between cases but repeats on each run.
            const Image original =
                NoiseImage(size.width, size.height, format,
                           static_cast<std::uint32_t>(size.width * 31 + size.height));
            const Image decoded = DecodePng(EncodePng(original));
            EXPECT_EQ(decoded.Format(), format);
            EXPECT_TRUE(decoded == original);
        }
    }
}

TEST(PngCodec, EveryCompressionLevelRoundTripsAndLevelsOutsideZlibsAreRefused) {
    const Image original = testing::PhotoLikeImage(90, 40, PixelFormat::RGBA8);
    const std::vector<std::uint8_t> stored = EncodePng(original, 0);
    const std::vector<std::uint8_t> smallest = EncodePng(original, 9);
    EXPECT_TRUE(DecodePng(stored) == original);
    EXPECT_TRUE(DecodePng(EncodePng(original, 1)) == original);
    EXPECT_TRUE(DecodePng(smallest) == original);
    // Level 0 stores the data without compressing it, so level 9 has to come out smaller.
    EXPECT_LT(smallest.size(), stored.size());
    // -1 deserves its own case: zlib takes it as its default level, so passing it through
    // unchecked would succeed.
    for (int level : {-1, 10}) {
        try {
            (void)EncodePng(original, level);
            ADD_FAILURE() << "level " << level << " accepted";
        } catch (const ImageError& error) {
            EXPECT_EQ(error.Kind(), ImageErrorKind::InvalidArgument);
        }
    }
}

// Large pictures are written in several strips deflated apart; joined they must be one zlib stream
// (the last strip alone ends it, the checksum covers every strip) whatever the threads.
Image StripedPicture(PixelFormat format) {
    // Smooth and noisy parts side by side, so rows pick different filters and strips differ.
    Image picture = testing::PhotoLikeImage(700, 460, format);
    const Image noise = NoiseImage(700, 460, format, 5);
    // Each third row gets noise in its left half. Both pictures have the same width and format, so
    // the row lengths agree; for RGB8 the copy is 2100 / 2 = 1050 bytes, or 350 pixels.
    for (int y = 0; y < picture.Height(); y += 3) {
        std::memcpy(picture.Row(y), noise.Row(y), picture.RowBytes() / 2);
    }
    return picture;
}

// The data of the IDAT chunks joined, in file order.
std::vector<std::uint8_t> JoinedImageData(const std::vector<std::uint8_t>& file, int& chunks) {
    std::vector<std::uint8_t> data;
    chunks = 0;
    // The 8-byte signature comes first. A chunk costs 12 bytes besides its data: length, type and
    // CRC, four each. The condition ensures that length and type can be read before they are used.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        // The length is big-endian. Widening to size_t before the shifts keeps a high first byte
        // from overflowing int.
        const std::size_t length = (std::size_t{file[at]} << 24) |
                                   (std::size_t{file[at + 1]} << 16) |
                                   (std::size_t{file[at + 2]} << 8) | file[at + 3];
        // The type follows the four length bytes, and the data starts at at + 8; the CRC behind it
        // is left out, since it is not part of the zlib stream.
        if (std::memcmp(file.data() + at + 4, "IDAT", 4) == 0) {
            data.insert(data.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
            ++chunks;
        }
        // For example, IHDR has 13 data bytes, so the chunk after it starts at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    return data;
}

TEST(PngCodec, PicturesWrittenInManyStripsAreOneStreamAndRoundTripAtEveryLevel) {
    for (PixelFormat format : {PixelFormat::RGBA8, PixelFormat::RGB8}) {
        const Image original = StripedPicture(format);
        for (int level : {0, 1, 6, 9}) {
            SCOPED_TRACE(std::string(format == PixelFormat::RGBA8 ? "RGBA8" : "RGB8") + " level " +
                         std::to_string(level));
            const std::vector<std::uint8_t> file = EncodePng(original, level);
            EXPECT_TRUE(DecodePng(file) == original);

            // zlib itself checks the joined stream end to end, Adler-32 included.
            int chunks = 0;
            const std::vector<std::uint8_t> stream = JoinedImageData(file, chunks);
            // Makes sure the picture is really large enough to be split; with a single chunk the
            // test would prove nothing about joining.
            EXPECT_GT(chunks, 2);
            // PNG puts one filter byte in front of the pixels of each row.
            const std::size_t lineBytes = original.RowBytes() + 1;
            // The spare byte exposes a stream that is too long: one extra byte would fit and make
            // rawSize wrong, while more would make uncompress fail. With an exact buffer the first
            // case could not be told by size.
            std::vector<std::uint8_t> raw(lineBytes * original.Height() + 1);
            uLongf rawSize = raw.size();
            ASSERT_EQ(uncompress(raw.data(), &rawSize, stream.data(), stream.size()), Z_OK);
            ASSERT_EQ(rawSize, lineBytes * original.Height());
            for (int row = 0; row < original.Height(); ++row) {
                // The first byte of each inflated row; PNG defines filter types 0 to 4.
                const std::uint8_t filter = raw[static_cast<std::size_t>(row) * lineBytes];
                ASSERT_LE(filter, 4) << "row " << row;
                if (level == 0) {
                    // Filters only prepare data for compression, so at level 0 the rows are
                    // expected unfiltered.
                    ASSERT_EQ(filter, 0) << "row " << row;
                }
            }
        }
    }
}

TEST(PngCodec, WrittenBytesDoNotDependOnThePool) {
    const Image original = StripedPicture(PixelFormat::RGBA8);
    ThreadPool one(1);
    ThreadPool three(3);
    // The call without a pool supplies the reference bytes for the two explicit pools.
    const std::vector<std::uint8_t> shared = EncodePng(original, 6);
    EXPECT_EQ(EncodePng(original, 6, one), shared);
    EXPECT_EQ(EncodePng(original, 6, three), shared);
}

// libpng's own reader (simplified API, top-down rows) sees row 0 of the image as the file's last.
TEST(PngCodec, BottomRowIsWrittenLastInTheFile) {
    Image image(3, 4, PixelFormat::RGBA8);
    image.Fill(Rgba8{0, 0, 0, 255});
    // The two marked pixels differ in row, column and alpha, so swapped rows, swapped columns or
    // colours multiplied by alpha would all be noticed.
    image.SetPixel(1, 0, Rgba8{250, 10, 20, 200});  // bottom row
    image.SetPixel(2, 3, Rgba8{5, 6, 7, 8});        // top row
    const std::vector<std::uint8_t> file = EncodePng(image);

    png_image reader{};
    // libpng wants the structure zeroed and its version set before the first call.
    reader.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&reader, file.data(), file.size()), 0)
        << reader.message;
    // Must sit between the two calls: reading the header fills in the file's own format, and both
    // PNG_IMAGE_SIZE and the final read go by the value set here.
    reader.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> topDown(PNG_IMAGE_SIZE(reader));
    // No background colour is needed because alpha is kept, and stride 0 stands for tightly packed
    // rows.
    ASSERT_NE(png_image_finish_read(&reader, nullptr, topDown.data(), 0, nullptr), 0)
        << reader.message;
    ASSERT_EQ(reader.width, 3u);
    ASSERT_EQ(reader.height, 4u);
    // Pixel (1, 3) is at byte (3 * 3 + 1) * 4 = 40. File row 3 is image row 0, and file row 0 is
    // image row 3.
    auto at = [&](int x, int fileRow) { return topDown.data() + (fileRow * 3 + x) * 4; };
    EXPECT_EQ(std::vector<std::uint8_t>(at(1, 3), at(1, 3) + 4),
              (std::vector<std::uint8_t>{250, 10, 20, 200}));
    EXPECT_EQ(std::vector<std::uint8_t>(at(2, 0), at(2, 0) + 4),
              (std::vector<std::uint8_t>{5, 6, 7, 8}));
}

// A hand-written 1 x 2 RGB file: red on the top row, blue on the bottom row.
TEST(PngCodec, TopRowOfTheFileBecomesTheLastImageRow) {
    png::Layout layout;
    layout.width = 1;
    layout.height = 2;
    layout.colorType = png::Rgb;
    // Here y counts file rows from the top, and c picks the channel.
    layout.sample = [](std::uint32_t, std::uint32_t y, int c) -> std::uint32_t {
        const std::uint8_t top[3] = {255, 0, 0};
        const std::uint8_t bottom[3] = {0, 0, 255};
        return y == 0 ? top[c] : bottom[c];
    };
    const Image image = DecodePng(png::Build(layout));
    ASSERT_EQ(image.Height(), 2);
    EXPECT_EQ(image.Format(), PixelFormat::RGB8);
    EXPECT_EQ(image.GetPixel(0, 1), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(image.GetPixel(0, 0), (Rgba8{0, 0, 255, 255}));
}

// Every layout libpng can store is converted to 8-bit RGB(A) with the right values.
struct VariantCase {
    // Becomes part of the test name through the generator at the end, so it must be unique and
    // made of characters googletest accepts in names.
    const char* name;
    png::ColorType colorType;
    std::uint8_t bitDepth;
    bool interlaced;
    // For palette images this means alpha values per index, for grey and RGB a colour key that
    // turns one exact colour transparent.
    bool withTransparency;
    // RGBA8 where the file has an alpha channel or transparency, RGB8 otherwise.
    PixelFormat expectedFormat;
};

// Needs no set-up of its own; it only hands the current VariantCase to the test body through
// GetParam.
class PngVariants : public ::testing::TestWithParam<VariantCase> {};

// Gives 1 for one bit, 15 for four and 65535 for sixteen.
std::uint32_t MaxSample(int bitDepth) {
    return (1U << bitDepth) - 1;
}

// Deterministic samples covering the whole range of the bit depth; 16-bit samples are multiples of
// 257 so that scaling to 8 bits is exact.
std::uint32_t Sample(std::uint32_t x, std::uint32_t y, int c, int bitDepth) {
    // The channel term keeps the channels of a pixel apart. For x = 1, y = 0, c = 0 the base is
    // 48, which becomes 48 at 8 bits, 48 % 16 = 0 at 4 bits and 48 * 257 = 12336 at 16 bits.
    const std::uint32_t base = x * 37 + y * 101 + static_cast<std::uint32_t>(c) * 53 + 11;
    if (bitDepth == 16) {
        return (base % 256) * 257;
    }
    return base % (MaxSample(bitDepth) + 1);
}

// The divisions leave no remainder: 255 is a multiple of 1, 3, 15 and 255, so a 4-bit 1 becomes 17
// and a 2-bit 1 becomes 85. The 16-bit samples are built as multiples of 257, so 12336 goes back
// to 48.
std::uint8_t To8Bit(std::uint32_t value, int bitDepth) {
    if (bitDepth == 16) {
        return static_cast<std::uint8_t>(value / 257);
    }
    return static_cast<std::uint8_t>(value * 255 / MaxSample(bitDepth));
}

TEST_P(PngVariants, DecodeToEightBitRgbOrRgba) {
    const VariantCase& variant = GetParam();
    png::Layout layout;
    // An odd width leaves the last byte of a row partly used at depths below 8: 13 one-bit pixels
    // take two bytes with three bits left over.
    layout.width = 13;
    layout.height = 7;
    layout.bitDepth = variant.bitDepth;
    layout.colorType = variant.colorType;
    layout.interlaced = variant.interlaced;
    const int depth = variant.bitDepth;
    // One-bit files can address two colours only; deeper ones get five, fewer than their depth
    // allows.
    const std::uint32_t paletteSize = std::min<std::uint32_t>(MaxSample(depth) + 1, 5);
    if (variant.colorType == png::Palette) {
        for (std::uint32_t i = 0; i < paletteSize; ++i) {
            // With i at most 4 the largest red is 163 and the smallest green 135, so nothing wraps
            // and the entries stay distinct.
            layout.palette.insert(layout.palette.end(), {static_cast<std::uint8_t>(40 * i + 3),
                                                         static_cast<std::uint8_t>(255 - 30 * i),
                                                         static_cast<std::uint8_t>(17 * i)});
        }
        layout.sample = [paletteSize](std::uint32_t x, std::uint32_t y, int) {
            // The modulo keeps indices inside the palette, since an index beyond it would have no
            // colour to compare with.
            return (x + 2 * y) % paletteSize;
        };
        if (variant.withTransparency) {
            layout.transparency = {0, 128};  // indices 0 and 1; the rest stay opaque
        }
    } else {
        // depth is captured by value, so the sampler and the key below use the same depth for each
        // pixel.
        layout.sample = [depth](std::uint32_t x, std::uint32_t y, int c) {
            return Sample(x, y, c, depth);
        };
        if (variant.withTransparency) {
            // The colour key is the sample of pixel (0, 0), stored as 16-bit values.
            const int channels = png::ChannelCount(variant.colorType);
            for (int c = 0; c < channels; ++c) {
                // Taking the key from a real pixel guarantees at least one transparent match. For
                // 8-bit RGB the keys are 11, 64 and 117.
                const std::uint32_t key = Sample(0, 0, c, depth);
                // High byte first, as PNG stores its numbers; at 8 bits the high byte is 0.
                layout.transparency.push_back(static_cast<std::uint8_t>(key >> 8));
                layout.transparency.push_back(static_cast<std::uint8_t>(key));
            }
        }
    }

    const Image image = DecodePng(png::Build(layout));
    ASSERT_EQ(image.Width(), 13);
    ASSERT_EQ(image.Height(), 7);
    ASSERT_EQ(image.Format(), variant.expectedFormat);

    for (std::uint32_t fileRow = 0; fileRow < layout.height; ++fileRow) {
        for (std::uint32_t x = 0; x < layout.width; ++x) {
            Rgba8 expected;
            switch (variant.colorType) {
                case png::Palette: {
                    const std::uint32_t index = layout.sample(x, fileRow, 0);
                    expected = Rgba8{layout.palette[index * 3], layout.palette[index * 3 + 1],
                                     layout.palette[index * 3 + 2], 255};
                    // The transparency list may be shorter than the palette, so indices past its
                    // end keep the 255 set above.
                    if (index < layout.transparency.size()) {
                        expected.a = layout.transparency[index];
                    }
                    break;
                }
                case png::Grey:
                case png::GreyAlpha: {
                    const std::uint8_t grey = To8Bit(layout.sample(x, fileRow, 0), depth);
                    expected = Rgba8{grey, grey, grey, 255};
                    if (variant.colorType == png::GreyAlpha) {
                        expected.a = To8Bit(layout.sample(x, fileRow, 1), depth);
                    }
                    break;
                }
                case png::Rgb:
                case png::Rgba:
                    expected = Rgba8{To8Bit(layout.sample(x, fileRow, 0), depth),
                                     To8Bit(layout.sample(x, fileRow, 1), depth),
                                     To8Bit(layout.sample(x, fileRow, 2), depth), 255};
                    if (variant.colorType == png::Rgba) {
                        expected.a = To8Bit(layout.sample(x, fileRow, 3), depth);
                    }
                    break;
            }
            if (variant.withTransparency && variant.colorType != png::Palette) {
                // A pixel is transparent only if all of its channels equal the key. The comparison
                // uses the file's own samples, before scaling to 8 bits.
                bool isKey = true;
                for (int c = 0; c < png::ChannelCount(variant.colorType); ++c) {
                    isKey = isKey && layout.sample(x, fileRow, c) == Sample(0, 0, c, depth);
                }
                expected.a = isKey ? 0 : 255;
            }
            // With 7 rows, file row 0 is image row 6 and file row 6 is image row 0.
            const int imageRow = static_cast<int>(layout.height - 1 - fileRow);
            ASSERT_EQ(image.GetPixel(static_cast<int>(x), imageRow), expected)
                << "file pixel (" << x << ", " << fileRow << ")";
        }
    }
}

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// VariantCase; otherwise a failing parameter would be printed as raw bytes.
void PrintTo(const VariantCase& variant, std::ostream* out) {
    *out << variant.name;
}

// Each value becomes a test of its own, named by the lambda at the end. The list pairs colour
// types with depths PNG allows for them, so a new entry has to respect those pairs: RGB, for
// instance, exists only with 8 or 16 bits.
INSTANTIATE_TEST_SUITE_P(
    AllLayouts, PngVariants,
    ::testing::Values(
        VariantCase{"Grey1", png::Grey, 1, false, false, PixelFormat::RGB8},
        VariantCase{"Grey2", png::Grey, 2, false, false, PixelFormat::RGB8},
        VariantCase{"Grey4Interlaced", png::Grey, 4, true, false, PixelFormat::RGB8},
        VariantCase{"Grey8", png::Grey, 8, false, false, PixelFormat::RGB8},
        VariantCase{"Grey16Interlaced", png::Grey, 16, true, false, PixelFormat::RGB8},
        VariantCase{"Grey8ColourKey", png::Grey, 8, false, true, PixelFormat::RGBA8},
        VariantCase{"GreyAlpha8", png::GreyAlpha, 8, false, false, PixelFormat::RGBA8},
        VariantCase{"GreyAlpha16Interlaced", png::GreyAlpha, 16, true, false, PixelFormat::RGBA8},
        VariantCase{"Rgb8Interlaced", png::Rgb, 8, true, false, PixelFormat::RGB8},
        VariantCase{"Rgb16", png::Rgb, 16, false, false, PixelFormat::RGB8},
        VariantCase{"Rgb8ColourKey", png::Rgb, 8, false, true, PixelFormat::RGBA8},
        VariantCase{"Rgba8Interlaced", png::Rgba, 8, true, false, PixelFormat::RGBA8},
        VariantCase{"Rgba16", png::Rgba, 16, false, false, PixelFormat::RGBA8},
        VariantCase{"Palette1Interlaced", png::Palette, 1, true, false, PixelFormat::RGB8},
        VariantCase{"Palette4WithAlpha", png::Palette, 4, false, true, PixelFormat::RGBA8},
        VariantCase{"Palette8", png::Palette, 8, false, false, PixelFormat::RGB8},
        VariantCase{"Palette8WithAlphaInterlaced", png::Palette, 8, true, true,
                    PixelFormat::RGBA8}),
    [](const ::testing::TestParamInfo<VariantCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine
