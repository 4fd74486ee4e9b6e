// TurboJPEG reports failures as return codes with a per-handle message, so nothing here jumps;
// handles are owned by unique_ptr and released on every path.

#include "engine/image/CodecSupport.h"
#include "engine/image/ImageCodec.h"
#include "engine/image/ImageError.h"

#include <fmt/core.h>
#include <turbojpeg.h>

#include <memory>
#include <string>

namespace engine {

namespace {

constexpr std::string_view JpegCodecName = "JPEG";
// The format's own limit on either side.
constexpr int MaxJpegSide = 65500;

struct HandleDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleDeleter>;

Handle MakeHandle(tjhandle handle, const char* what) {
    if (handle == nullptr) {
        throw ImageError(
            ImageErrorKind::InvalidArgument,
            fmt::format("JPEG: cannot create a {} handle: {}", what, tjGetErrorStr2(nullptr)));
    }
    return Handle(handle);
}

bool EndsWithEndOfImage(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[bytes.size() - 2] == 0xFF && bytes[bytes.size() - 1] == 0xD9;
}

[[noreturn]] void ThrowDecodeError(const std::string& message,
                                   std::span<const std::uint8_t> bytes) {
    // libjpeg pads a cut-off stream with a fake end marker and warns "Premature end of JPEG
    // file"; a stream that fails without its own end marker was most likely cut off too.
    const bool truncated =
        message.find("Premature end") != std::string::npos || !EndsWithEndOfImage(bytes);
    if (truncated) {
        throw ImageError(
            ImageErrorKind::Truncated,
            fmt::format("JPEG decode: the data ends early ({} bytes): {}", bytes.size(), message));
    }
    throw ImageError(ImageErrorKind::Corrupt, "JPEG decode: corrupt data: " + message);
}

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(const Image& image, int quality) {
    if (quality < 1 || quality > 100) {
        throw ImageError(ImageErrorKind::InvalidArgument,
                         fmt::format("JPEG encode: quality {} is outside 1..100", quality));
    }
    if (image.Empty() || image.Width() > MaxJpegSide || image.Height() > MaxJpegSide) {
        throw ImageError(ImageErrorKind::InvalidArgument,
                         fmt::format("JPEG encode: cannot encode a {} x {} image", image.Width(),
                                     image.Height()));
    }
    Handle handle = MakeHandle(tjInitCompress(), "compress");
    const unsigned long capacity = tjBufSize(image.Width(), image.Height(), TJSAMP_420);
    std::vector<std::uint8_t> output(capacity);
    unsigned char* target = output.data();
    unsigned long size = capacity;
    const int pixelFormat = image.Format() == PixelFormat::RGBA8 ? TJPF_RGBA : TJPF_RGB;
    // The buffer is sized for the worst case, so TurboJPEG never reallocates it.
    if (tjCompress2(handle.get(), image.Pixels().data(), image.Width(), 0, image.Height(),
                    pixelFormat, &target, &size, TJSAMP_420, quality,
                    TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC) != 0) {
        throw ImageError(ImageErrorKind::InvalidArgument,
                         std::string("JPEG encode failed: ") + tjGetErrorStr2(handle.get()));
    }
    output.resize(size);
    output.shrink_to_fit();
    return output;
}

Image DecodeJpeg(std::span<const std::uint8_t> bytes, const ImageDecodeLimits& limits) {
    image_detail::CheckEncodedSize(JpegCodecName, bytes.size(), limits);
    if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) {
        throw ImageError(ImageErrorKind::NotAnImage, "JPEG decode: the data has no JPEG signature");
    }
    Handle handle = MakeHandle(tjInitDecompress(), "decompress");
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(handle.get(), bytes.data(), bytes.size(), &width, &height, &subsampling,
                            &colorspace) != 0) {
        ThrowDecodeError(tjGetErrorStr2(handle.get()), bytes);
    }
    // A stream cut off before its frame header can read as a success with no size at all.
    if (width < 1 || height < 1) {
        ThrowDecodeError("no frame header", bytes);
    }
    if (!image_detail::WithinDecodeBudget(width, height, limits)) {
        image_detail::ThrowOverDecodeBudget(JpegCodecName, width, height, limits);
    }
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
        throw ImageError(ImageErrorKind::Unsupported,
                         "JPEG decode: CMYK pictures are not supported");
    }
    Image image(width, height, PixelFormat::RGB8);
    // STOPONWARNING: a warning means part of the picture is missing or made up.
    // LIMITSCANS: a progressive file with thousands of scans is a decode-time bomb.
    if (tjDecompress2(handle.get(), bytes.data(), bytes.size(), image.Pixels().data(), width, 0,
                      height, TJPF_RGB,
                      TJFLAG_BOTTOMUP | TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
        ThrowDecodeError(tjGetErrorStr2(handle.get()), bytes);
    }
    return image;
}

}  // namespace engine
