/*
 * Stores pixels as one packed byte vector whose length always follows from width, height and
 * format when an image is constructed. Both constructors size or check the vector through
 * ByteCount, and pixel access goes through RowOffset and PixelOffset. Fill and ConvertTo walk the
 * bytes directly instead, relying on that length.
 */
#include "engine/image/Image.h"

#include <cassert>
#include <stdexcept>
#include <string>

namespace engine {

namespace {

// A zero side gives 0 bytes; 3 x 2 in RGB8 gives 18. The sides are widened before multiplying, so
// the product is not computed in int.
std::size_t ByteCount(int width, int height, PixelFormat format) {
    if (width < 0 || height < 0) {
        throw std::invalid_argument("Image size must not be negative: " + std::to_string(width) +
                                    " x " + std::to_string(height));
    }
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
           static_cast<std::size_t>(BytesPerPixel(format));
}

}  // namespace

Image::Image(int width, int height, PixelFormat format)
    : _width(width),
      _height(height),
      _format(format),
      _pixels(ByteCount(width, height, format), std::uint8_t{0}) {
}

Image::Image(int width, int height, PixelFormat format, std::vector<std::uint8_t> pixels)
    : _width(width), _height(height), _format(format), _pixels(std::move(pixels)) {
    // The bytes have already been moved in, so the check reads _pixels; the parameter no longer
    // holds them.
    const std::size_t expected = ByteCount(width, height, format);
    if (_pixels.size() != expected) {
        throw std::invalid_argument("Image of " + std::to_string(width) + " x " +
                                    std::to_string(height) + " needs " + std::to_string(expected) +
                                    " bytes, got " + std::to_string(_pixels.size()));
    }
}

std::size_t Image::RowOffset(int y) const {
    assert(y >= 0 && y < _height && "Image row out of range");
    return static_cast<std::size_t>(y) * RowBytes();
}

// In a 4 x 3 RGBA8 image, (1, 2) is 2 * 16 + 1 * 4 = byte 36. The range checks are asserts and
// vanish in NDEBUG builds.
std::size_t Image::PixelOffset(int x, int y) const {
    assert(x >= 0 && x < _width && "Image column out of range");
    return RowOffset(y) + static_cast<std::size_t>(x) * static_cast<std::size_t>(PixelBytes());
}

Rgba8 Image::GetPixel(int x, int y) const {
    const std::uint8_t* p = _pixels.data() + PixelOffset(x, y);
    return Rgba8{p[0], p[1], p[2], _format == PixelFormat::RGBA8 ? p[3] : std::uint8_t{255}};
}

void Image::SetPixel(int x, int y, Rgba8 color) {
    std::uint8_t* p = _pixels.data() + PixelOffset(x, y);
    p[0] = color.r;
    p[1] = color.g;
    p[2] = color.b;
    if (_format == PixelFormat::RGBA8) {
        p[3] = color.a;
    }
}

void Image::Fill(Rgba8 color) {
    const std::size_t step = static_cast<std::size_t>(PixelBytes());
    // The size is a multiple of step, so the last pixel's writes stay inside the vector.
    for (std::size_t i = 0; i < _pixels.size(); i += step) {
        _pixels[i] = color.r;
        _pixels[i + 1] = color.g;
        _pixels[i + 2] = color.b;
        if (step == 4) {
            _pixels[i + 3] = color.a;
        }
    }
}

Image Image::ConvertTo(PixelFormat format) const {
    if (format == _format) {
        return *this;
    }
    Image result(_width, _height, format);
    const std::size_t count = static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height);
    const std::uint8_t* src = _pixels.data();
    std::uint8_t* dst = result._pixels.data();
    // Equal formats returned above, so an RGBA8 target means a 3-byte source, and the other branch
    // a 4-byte one.
    if (format == PixelFormat::RGBA8) {
        for (std::size_t i = 0; i < count; ++i, src += 3, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = 255;
        }
    } else {
        for (std::size_t i = 0; i < count; ++i, src += 4, dst += 3) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
    return result;
}

}  // namespace engine
