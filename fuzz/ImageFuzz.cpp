// Fuzzes the PNG and JPEG decoders. Bad bytes must fail with ImageError and nothing else, and a
// header over the budget must be refused as TooLarge. A decoded picture must be what the budget
// allows, in the documented pixel format, the same through DecodeImage as through its own codec,
// and must survive the writers: PNG exactly, JPEG with its size and format.
//
// libpng drops chunks whose CRC is wrong before looking inside, so mutated PNGs would mostly
// stop at the first checksum. Each PNG input is therefore decoded twice: as given, and with
// every chunk's CRC recomputed, which lets the fuzzer reach the chunk contents.
#include "engine/image/ImageCodec.h"
#include "engine/image/ImageError.h"
#include "fuzz/FuzzSupport.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace {

using engine::Image;
using engine::ImageError;
using engine::ImageErrorKind;
using engine::PixelFormat;

// Small enough that a hostile header cannot make the fuzzer spend its time filling pixels.
constexpr engine::ImageDecodeLimits Limits{
    .MaxSide = 512, .MaxPixels = 128 * 128, .MaxEncodedBytes = 256 * 1024};

const std::array<std::uint32_t, 256>& CrcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    return table;
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t c = 0xFFFFFFFFU;
    for (const std::uint8_t byte : bytes) {
        c = CrcTable()[(c ^ byte) & 0xFFU] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFU;
}

std::uint32_t ReadBigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// The bytes with each whole chunk's CRC set to the right value; nullopt when nothing changed.
std::optional<std::vector<std::uint8_t>> WithFixedCrcs(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> fixed(bytes.begin(), bytes.end());
    bool changed = false;
    std::size_t offset = 8;
    while (fixed.size() - offset >= 12) {
        const std::size_t length = ReadBigEndian(fixed.data() + offset);
        if (length > fixed.size() - offset - 12) {
            break;
        }
        const std::span<const std::uint8_t> typeAndData(fixed.data() + offset + 4, length + 4);
        const std::uint32_t crc = Crc32(typeAndData);
        std::uint8_t* stored = fixed.data() + offset + 8 + length;
        if (ReadBigEndian(stored) != crc) {
            stored[0] = static_cast<std::uint8_t>(crc >> 24);
            stored[1] = static_cast<std::uint8_t>(crc >> 16);
            stored[2] = static_cast<std::uint8_t>(crc >> 8);
            stored[3] = static_cast<std::uint8_t>(crc);
            changed = true;
        }
        offset += 12 + length;
    }
    if (!changed) {
        return std::nullopt;
    }
    return fixed;
}

void CheckShape(const Image& image) {
    fuzz::Check(image.Width() >= 1 && image.Height() >= 1, "a decoded picture is not empty");
    fuzz::Check(image.Width() <= Limits.MaxSide && image.Height() <= Limits.MaxSide,
                "a decoded picture keeps to the side budget");
    fuzz::Check(std::int64_t{image.Width()} * image.Height() <= Limits.MaxPixels,
                "a decoded picture keeps to the pixel budget");
    fuzz::Check(
        image.Pixels().size() == image.RowBytes() * static_cast<std::size_t>(image.Height()),
        "a decoded picture has exactly its pixels' bytes");
}

// The budget error must come from the header, so it says TooLarge and nothing else does for
// a picture inside the budget; the other kinds are what a decoder may answer.
void CheckErrorKind(const ImageError& error) {
    switch (error.Kind()) {
        case ImageErrorKind::NotAnImage:
        case ImageErrorKind::Truncated:
        case ImageErrorKind::Corrupt:
        case ImageErrorKind::Unsupported:
        case ImageErrorKind::TooLarge:
            return;
        default:
            fuzz::Violation("a decoder fails with a decoding kind of ImageError", error.what());
    }
}

std::optional<Image> TryDecode(Image (*decode)(std::span<const std::uint8_t>,
                                               const engine::ImageDecodeLimits&),
                               std::span<const std::uint8_t> bytes) {
    try {
        return decode(bytes, Limits);
    } catch (const ImageError& error) {
        CheckErrorKind(error);
        return std::nullopt;
    }
}

void CheckPng(const Image& image) {
    const std::vector<std::uint8_t> written = engine::EncodePng(image, 1);
    const Image again = engine::DecodePng(written, Limits);
    fuzz::Check(again == image, "a decoded PNG written as PNG reads back identically");
}

void CheckJpeg(const Image& image) {
    fuzz::Check(image.Format() == PixelFormat::RGB8, "a decoded JPEG is RGB8");
    const std::vector<std::uint8_t> written = engine::EncodeJpeg(image, 90);
    const Image again = engine::DecodeJpeg(written, Limits);
    fuzz::Check(again.Width() == image.Width() && again.Height() == image.Height() &&
                    again.Format() == PixelFormat::RGB8,
                "a decoded JPEG written as JPEG reads back with its size and format");
    // The lossless writer takes whatever the JPEG reader gives, too.
    CheckPng(image);
}

void FuzzBytes(std::span<const std::uint8_t> bytes) {
    const std::optional<engine::ImageFileFormat> format = engine::SniffImageFormat(bytes);
    const std::optional<Image> any = TryDecode(engine::DecodeImage, bytes);
    const std::optional<Image> png = TryDecode(engine::DecodePng, bytes);
    const std::optional<Image> jpeg = TryDecode(engine::DecodeJpeg, bytes);

    fuzz::Check(!png || format == engine::ImageFileFormat::Png,
                "only a PNG signature decodes as PNG");
    fuzz::Check(!jpeg || format == engine::ImageFileFormat::Jpeg,
                "only a JPEG signature decodes as JPEG");
    const std::optional<Image>& own = format == engine::ImageFileFormat::Png ? png : jpeg;
    fuzz::Check(any.has_value() == own.has_value() && (!any || *any == *own),
                "DecodeImage gives what the format's own decoder gives");
    if (png) {
        CheckShape(*png);
        CheckPng(*png);
    }
    if (jpeg) {
        CheckShape(*jpeg);
        CheckJpeg(*jpeg);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    FuzzBytes(bytes);
    if (engine::SniffImageFormat(bytes) == engine::ImageFileFormat::Png) {
        if (const auto fixed = WithFixedCrcs(bytes)) {
            FuzzBytes(*fixed);
        }
    }
    return 0;
}
