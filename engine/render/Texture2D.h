#pragma once
// A texture with a readable CPU copy (an engine::Image, rows bottom-up as in GL). Pixels are
// edited on the CPU copy and reach the GPU with Apply(); until the first Apply the GPU object
// does not exist and the texture is uploaded when it is first drawn. The CPU side (constructor,
// SetPixels, LoadImage) works on any thread; Apply, ReadPixels and DownloadPixels are main-thread
// GL calls.

#include "engine/image/Image.h"
#include "engine/render/Texture.h"

#include <cstdint>
#include <memory>
#include <span>

namespace engine {

// 8 bits a channel; RGBA32 keeps alpha, RGB24 has none.
enum class TextureFormat { RGBA32, RGB24 };

[[nodiscard]] constexpr PixelFormat ToPixelFormat(TextureFormat format) {
    return format == TextureFormat::RGBA32 ? PixelFormat::RGBA8 : PixelFormat::RGB8;
}

class Texture2D final : public Texture {
public:
    // Transparent black (RGBA32) or black (RGB24). `mipChain` makes Apply build mipmaps.
    // `linear` records the colour space the pixels are meant in; the renderer works in gamma
    // space and does not convert either. Throws GraphicsError (InvalidArgument) for a size below 1.
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32,
              bool mipChain = false, bool linear = false);
    // A texture holding `image` (format RGBA8 -> RGBA32, RGB8 -> RGB24), not yet applied.
    [[nodiscard]] static std::shared_ptr<Texture2D> FromImage(Image image, bool mipChain = false);
    // Wraps a GL texture made elsewhere (a camera image, a render texture's colour) without
    // owning it: it has no CPU copy (not readable) and Destroy() only forgets it.
    [[nodiscard]] static std::shared_ptr<Texture2D> CreateExternalTexture(int width, int height,
                                                                          TextureFormat format,
                                                                          bool mipChain,
                                                                          bool linear,
                                                                          uint32_t nativeTexture);

    [[nodiscard]] TextureFormat Format() const { return _format; }
    [[nodiscard]] bool MipChain() const { return _mipChain; }
    [[nodiscard]] bool Linear() const { return _linear; }
    // False after Apply(..., makeNoLongerReadable = true), for external textures and once
    // destroyed; the pixel accessors then throw std::logic_error.
    [[nodiscard]] bool IsReadable() const { return _readable; }

    // The CPU copy, as SetPixels and ReadPixels left it (which is what Apply uploads).
    [[nodiscard]] const Image& GetImage() const;
    [[nodiscard]] Rgba8 GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Rgba8 color);
    // Same size required (std::invalid_argument otherwise); converted to this format.
    void SetPixels(const Image& pixels);
    // Raw bytes in this format, bottom-up rows; the count must be width * height * bytes a pixel.
    void SetPixelData(std::span<const uint8_t> bytes);
    // Decodes PNG or JPEG bytes (ImageError for anything else) and takes the picture's size and
    // format (RGBA32 when it has alpha). Not applied.
    void LoadImage(std::span<const uint8_t> encoded);
    // New size and format; the CPU copy is cleared and the GPU object remade at the next Apply.
    void Reinitialize(int width, int height, TextureFormat format);

    // Uploads the CPU copy (and builds mipmaps when the texture has a mip chain and
    // `updateMipmaps`). `makeNoLongerReadable` drops the CPU copy afterwards.
    void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);
    // Copies `source` of the active render target (RenderTexture::active(), the screen when
    // null) into the CPU copy with its bottom-left at (destX, destY). Both rectangles must lie
    // inside their images (GraphicsError InvalidArgument otherwise). Not applied.
    void ReadPixels(RectInt source, int destX, int destY);
    // What the GPU holds now, read back through a framebuffer (for checks and external textures).
    [[nodiscard]] Image DownloadPixels() const;

    void Destroy() override;

private:
    friend class RenderBackend;
    void RequireReadable(const char* what) const;
    // Creates the GL object if needed and uploads the CPU copy.
    void Upload(bool updateMipmaps);

    TextureFormat _format;
    bool _mipChain = false;
    bool _linear = false;
    bool _readable = true;
    bool _uploaded = false;
    Image _image;
};

}  // namespace engine
