#pragma once
// PNG and JPEG to and from bytes and files. Files store rows top-down; `Image` keeps them
// bottom-up, and these functions are the only place that flips.
//
// Every decoder treats its input as untrusted: anything that is not a complete, valid picture
// throws `ImageError` (never crashes, never leaks), and a header asking for more pixels than
// `ImageDecodeLimits` allows is refused before any pixel memory is allocated.
// All functions are safe to call from any thread at once; they share no state.

#include "engine/async/ThreadPool.h"
#include "engine/image/Image.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace engine {

// The budget a decoder checks against the header before allocating.
struct ImageDecodeLimits {
    // Largest width or height accepted, in pixels.
    int MaxSide = 16384;
    // Largest width * height accepted: 64 megapixels (8192 x 8192).
    std::int64_t MaxPixels = std::int64_t{64} * 1024 * 1024;
    // Largest encoded input accepted, in bytes (files are read whole).
    std::size_t MaxEncodedBytes = std::size_t{512} * 1024 * 1024;
};

inline constexpr int DefaultJpegQuality = 75;
// zlib's own default. On a noisy 1080 x 2340 frame the strip-parallel writer takes about 90 ms at
// level 6 on 16 threads, and about 30 ms at level 3 for a file about 8% larger (25-50% larger on
// smooth pictures); see bench/ImageBench.cpp.
inline constexpr int DefaultPngCompressionLevel = 6;

enum class ImageFileFormat { Png, Jpeg };

// By signature only; nullopt when the bytes start like neither.
[[nodiscard]] std::optional<ImageFileFormat> SniffImageFormat(std::span<const std::uint8_t> bytes);

// RGBA8 writes an RGBA PNG, RGB8 an RGB PNG; 8 bits per channel, not interlaced, each row with
// the filter that suits it best (none at level 0). `compressionLevel` is zlib's 0 (stored) .. 9
// (smallest, slowest). The rows are filtered and deflated in strips on `pool` (the calling thread
// takes part, so a worker may call it); the bytes do not depend on the pool's size. Written in
// PngEncoder.cpp.
[[nodiscard]] std::vector<std::uint8_t> EncodePng(const Image& image,
                                                  int compressionLevel = DefaultPngCompressionLevel,
                                                  ThreadPool& pool = ThreadPool::Shared());
// Palette, grey, grey + alpha, 16-bit and interlaced inputs come out as 8-bit RGBA8 (when the file
// has alpha or a transparent colour) or RGB8.
[[nodiscard]] Image DecodePng(std::span<const std::uint8_t> bytes,
                              const ImageDecodeLimits& limits = {});

// Baseline JPEG, 4:2:0 chroma; alpha is dropped. `quality` is 1..100.
[[nodiscard]] std::vector<std::uint8_t> EncodeJpeg(const Image& image,
                                                   int quality = DefaultJpegQuality);
// Always RGB8 (grey JPEGs are expanded). Data with libjpeg warnings (a cut-off scan, corrupt
// entropy data) is refused rather than shown half grey.
[[nodiscard]] Image DecodeJpeg(std::span<const std::uint8_t> bytes,
                               const ImageDecodeLimits& limits = {});

// PNG or JPEG by signature; ImageErrorKind::NotAnImage for anything else.
[[nodiscard]] Image DecodeImage(std::span<const std::uint8_t> bytes,
                                const ImageDecodeLimits& limits = {});

[[nodiscard]] Image LoadImageFile(const std::filesystem::path& path,
                                  const ImageDecodeLimits& limits = {});
// Written to a temporary beside `path` and renamed over it, so a failed write leaves the old file.
void SavePngFile(const std::filesystem::path& path, const Image& image,
                 int compressionLevel = DefaultPngCompressionLevel,
                 ThreadPool& pool = ThreadPool::Shared());
void SaveJpegFile(const std::filesystem::path& path, const Image& image,
                  int quality = DefaultJpegQuality);

}  // namespace engine
