#pragma once
// A picture cut from a texture: a pixel rectangle of it, a pivot and a scale (pixels per unit).
// Its local geometry is a quad of rect.width / pixelsPerUnit by rect.height / pixelsPerUnit
// units placed so that the pivot sits at the local origin. Sprites are shared assets
// (`std::shared_ptr`) and keep their texture alive.

#include "engine/base/math.h"

#include <memory>
#include <string>

namespace engine {

class Mesh;
class Texture2D;

class Sprite {
public:
    // `rect` in pixels of the texture (bottom-left origin), wholly inside it and not empty;
    // `pivot` normalised over the rect ((0.5, 0.5) is its centre); `pixelsPerUnit` above zero.
    // Throws GraphicsError (InvalidArgument) otherwise, or for a null or destroyed texture.
    [[nodiscard]] static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture,
                                                        Rect rect, Vector2 pivot = {0.5f, 0.5f},
                                                        float pixelsPerUnit = 100.0f);
    ~Sprite();
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    [[nodiscard]] const std::shared_ptr<Texture2D>& GetTexture() const { return _texture; }
    [[nodiscard]] Rect GetRect() const { return _rect; }
    // In pixels from the rect's bottom-left corner.
    [[nodiscard]] Vector2 Pivot() const {
        return {_pivot.x * _rect.width, _pivot.y * _rect.height};
    }
    [[nodiscard]] Vector2 NormalizedPivot() const { return _pivot; }
    [[nodiscard]] float PixelsPerUnit() const { return _pixelsPerUnit; }
    // The nine-slice border in pixels of the rect (x left, y bottom, z right, w top): a sliced UI
    // image keeps those strips at their size and stretches the middle. Zero by default. Throws
    // GraphicsError (InvalidArgument) for a negative or non-finite value, or borders that
    // together exceed the rect's width or height.
    [[nodiscard]] Vector4 Border() const { return _border; }
    void SetBorder(Vector4 border);
    [[nodiscard]] const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }

    // Local box of the quad: centre ((0.5 - pivot.x) * w, (0.5 - pivot.y) * h, 0) and size
    // (w, h, 0.2) with w, h in units; the 0.2 depth is what common engines report for sprites.
    [[nodiscard]] Bounds GetBounds() const;
    // The quad (positions in units, uvs over the rect, white colours), made on first use.
    [[nodiscard]] Mesh& GetMesh() const;

private:
    Sprite() = default;

    std::shared_ptr<Texture2D> _texture;
    Rect _rect;
    Vector2 _pivot{0.5f, 0.5f};
    float _pixelsPerUnit = 100.0f;
    Vector4 _border;
    std::string _name;
    mutable std::unique_ptr<Mesh> _mesh;
};

}  // namespace engine
