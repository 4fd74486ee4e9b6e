#pragma once
// A picture in main memory: RGBA8 or RGB8, tightly packed rows, row 0 at the BOTTOM (as GL
// textures are laid out). Codecs flip at the file boundary, so nothing else ever flips.
// The image owns its bytes; copies are deep.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace engine {

enum class PixelFormat { RGBA8, RGB8 };

[[nodiscard]] constexpr int BytesPerPixel(PixelFormat format) {
    return format == PixelFormat::RGBA8 ? 4 : 3;
}

// One pixel as the get/set helpers see it; an RGB8 image reads alpha as 255 and ignores it on set.
struct Rgba8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;

    bool operator==(const Rgba8&) const = default;
};

class Image {
public:
    // Empty (0 x 0, RGBA8).
    Image() = default;
    // All bytes zero: transparent black for RGBA8, black for RGB8. Throws std::invalid_argument
    // for a negative size.
    Image(int width, int height, PixelFormat format);
    // Takes the bytes as they are (bottom-up rows); throws std::invalid_argument when their count
    // is not width * height * BytesPerPixel(format).
    Image(int width, int height, PixelFormat format, std::vector<std::uint8_t> pixels);

    [[nodiscard]] int Width() const { return _width; }
    [[nodiscard]] int Height() const { return _height; }
    [[nodiscard]] PixelFormat Format() const { return _format; }
    [[nodiscard]] bool Empty() const { return _width == 0 || _height == 0; }
    [[nodiscard]] int PixelBytes() const { return BytesPerPixel(_format); }
    // Bytes per row; rows follow each other without padding.
    [[nodiscard]] std::size_t RowBytes() const {
        return static_cast<std::size_t>(_width) * static_cast<std::size_t>(PixelBytes());
    }

    [[nodiscard]] std::span<const std::uint8_t> Pixels() const { return _pixels; }
    [[nodiscard]] std::span<std::uint8_t> Pixels() { return _pixels; }
    // Row y counted from the bottom, 0 <= y < Height().
    [[nodiscard]] const std::uint8_t* Row(int y) const { return _pixels.data() + RowOffset(y); }
    [[nodiscard]] std::uint8_t* Row(int y) { return _pixels.data() + RowOffset(y); }

    // (x, y) from the bottom-left corner; out-of-range coordinates are a contract violation.
    [[nodiscard]] Rgba8 GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Rgba8 color);
    void Fill(Rgba8 color);

    // RGB8 -> RGBA8 makes every pixel opaque; RGBA8 -> RGB8 drops alpha without blending.
    [[nodiscard]] Image ConvertTo(PixelFormat format) const;

    bool operator==(const Image&) const = default;

private:
    [[nodiscard]] std::size_t RowOffset(int y) const;
    [[nodiscard]] std::size_t PixelOffset(int x, int y) const;

    int _width = 0;
    int _height = 0;
    PixelFormat _format = PixelFormat::RGBA8;
    std::vector<std::uint8_t> _pixels;
};

}  // namespace engine
