/*
 * Connects image files to the PNG and JPEG codecs and holds the size checks they share. Loading
 * reads the whole file within the byte budget, picks a decoder by the leading bytes and adds the
 * path to any decode error. Saving encodes fully in memory first, then writes a temporary and
 * renames it over the target. Failures here are reported as ImageError, with a kind that callers
 * can branch on.
 */
#include "engine/image/ImageCodec.h"

#include "engine/image/CodecSupport.h"
#include "engine/image/ImageError.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace engine {

namespace image_detail {

bool WithinDecodeBudget(std::int64_t width, std::int64_t height, const ImageDecodeLimits& limits) {
    // The sides are tested first, so the product is not computed once either exceeds MaxSide. With
    // the default limits 8192 x 8192 is exactly 67108864 pixels and fits, while 16384 x 16384
    // passes the side test but fails on the total.
    return width <= limits.MaxSide && height <= limits.MaxSide &&
           width * height <= limits.MaxPixels;
}

void ThrowOverDecodeBudget(std::string_view codec, std::int64_t width, std::int64_t height,
                           const ImageDecodeLimits& limits) {
    throw ImageError(
        ImageErrorKind::TooLarge,
        fmt::format("{} decode: {} x {} pixels is over the decode budget ({} per side, "
                    "{} pixels in all)",
                    codec, width, height, limits.MaxSide, limits.MaxPixels));
}

void CheckEncodedSize(std::string_view codec, std::size_t size, const ImageDecodeLimits& limits) {
    if (size > limits.MaxEncodedBytes) {
        throw ImageError(ImageErrorKind::TooLarge,
                         fmt::format("{} decode: {} bytes of input is over the budget of {} bytes",
                                     codec, size, limits.MaxEncodedBytes));
    }
}

}  // namespace image_detail

namespace {

constexpr std::array<std::uint8_t, 8> PngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The size is checked before the buffer is allocated, so an oversized file costs no memory. An
// empty file yields an empty vector, which DecodeImage then rejects as NotAnImage.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path,
                                        const ImageDecodeLimits& limits) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        throw ImageError(ImageErrorKind::Io, fmt::format("Cannot read image file {}: {}",
                                                         path.string(), error.message()));
    }
    if (size > limits.MaxEncodedBytes) {
        throw ImageError(ImageErrorKind::TooLarge,
                         fmt::format("Image file {} has {} bytes, over the budget of {} bytes",
                                     path.string(), size, limits.MaxEncodedBytes));
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // A file that became shorter after its size was taken makes read fail, so a partial buffer is
    // never returned.
    if (!in ||
        !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        throw ImageError(ImageErrorKind::Io,
                         fmt::format("Cannot read image file {}", path.string()));
    }
    return bytes;
}

// The temporary sits in the same directory as the target, which keeps the rename within one
// directory. Each failure path removes it, ignoring errors from the removal so that the original
// failure is the one reported.
void WriteFileReplacing(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::filesystem::path temporary = path;
    temporary += ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffered bytes, so the stream is tested only afterwards; a full disk
        // may not show up before this. A failed open also ends in this test.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw ImageError(ImageErrorKind::Io,
                             fmt::format("Cannot write image file {}", path.string()));
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw ImageError(ImageErrorKind::Io, fmt::format("Cannot write image file {}: {}",
                                                         path.string(), error.message()));
    }
}

}  // namespace

std::optional<ImageFileFormat> SniffImageFormat(std::span<const std::uint8_t> bytes) {
    // The length test must come first, because std::equal reads as many input bytes as the
    // signature has.
    if (bytes.size() >= PngSignature.size() &&
        std::equal(PngSignature.begin(), PngSignature.end(), bytes.begin())) {
        return ImageFileFormat::Png;
    }
    // SOI followed by the start of any marker.
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return ImageFileFormat::Jpeg;
    }
    return std::nullopt;
}

Image DecodeImage(std::span<const std::uint8_t> bytes, const ImageDecodeLimits& limits) {
    const std::optional<ImageFileFormat> format = SniffImageFormat(bytes);
    if (format == ImageFileFormat::Png) {
        return DecodePng(bytes, limits);
    }
    if (format == ImageFileFormat::Jpeg) {
        return DecodeJpeg(bytes, limits);
    }
    // Reached when sniffing returned nullopt, which compares unequal to both formats; this
    // includes empty input.
    throw ImageError(
        ImageErrorKind::NotAnImage,
        fmt::format("Image decode: {} bytes that are neither PNG nor JPEG", bytes.size()));
}

Image LoadImageFile(const std::filesystem::path& path, const ImageDecodeLimits& limits) {
    // Kept outside the try because read errors already name the path.
    const std::vector<std::uint8_t> bytes = ReadWholeFile(path, limits);
    try {
        return DecodeImage(bytes, limits);
    } catch (const ImageError& error) {
        // Keeps the kind and only prefixes the message with the path.
        throw ImageError(error.Kind(), fmt::format("{}: {}", path.string(), error.what()));
    }
}

void SavePngFile(const std::filesystem::path& path, const Image& image, int compressionLevel,
                 ThreadPool& pool) {
    // The encoder runs before any file is opened, so if it throws, the disk is untouched.
    WriteFileReplacing(path, EncodePng(image, compressionLevel, pool));
}

void SaveJpegFile(const std::filesystem::path& path, const Image& image, int quality) {
    WriteFileReplacing(path, EncodeJpeg(image, quality));
}

}  // namespace engine
