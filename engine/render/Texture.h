#pragma once
// The common part of GPU textures: size, sampling (filter and wrap) and the GL object behind it.
// Textures are shared assets, held by `std::shared_ptr` (sprites, materials and renderers keep
// them alive); they are not scene objects. `Destroy()` frees the GPU (and CPU) memory at once;
// a destroyed texture stays a valid C++ object that renderers skip.
// GL work happens on the main thread only (see GraphicsDevice).

#include <cstdint>
#include <string>
#include <utility>

namespace engine {

class RenderBackend;

// Integer pixel rectangle by its bottom-left corner (rows counted from the bottom).
struct RectInt {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    [[nodiscard]] constexpr int XMax() const { return x + width; }
    [[nodiscard]] constexpr int YMax() const { return y + height; }
    friend constexpr bool operator==(const RectInt&, const RectInt&) = default;
};

enum class FilterMode { Point, Bilinear, Trilinear };
enum class TextureWrapMode { Repeat, Clamp, Mirror };

class Texture {
public:
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    [[nodiscard]] int Width() const { return _width; }
    [[nodiscard]] int Height() const { return _height; }
    [[nodiscard]] const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }

    [[nodiscard]] FilterMode GetFilterMode() const { return _filterMode; }
    void SetFilterMode(FilterMode mode);
    [[nodiscard]] TextureWrapMode WrapMode() const { return _wrapMode; }
    void SetWrapMode(TextureWrapMode mode);

    // The GL texture name; 0 before the GPU object exists and after Destroy().
    [[nodiscard]] uint32_t GetNativeTexturePtr() const { return _texture; }
    [[nodiscard]] bool IsDestroyed() const { return _destroyed; }

    // Frees the GPU object (and, for Texture2D, the CPU copy) now. Safe to call twice.
    virtual void Destroy();

protected:
    Texture(int width, int height);
    // Deletes the GL object (if owned) and forgets it.
    void ReleaseGpuTexture();

    int _width = 0;
    int _height = 0;
    std::string _name;
    FilterMode _filterMode = FilterMode::Bilinear;
    TextureWrapMode _wrapMode = TextureWrapMode::Repeat;
    uint32_t _texture = 0;
    bool _ownsTexture = true;
    bool _hasMipmaps = false;
    bool _samplerDirty = true;
    bool _destroyed = false;

private:
    friend class RenderBackend;
};

}  // namespace engine
