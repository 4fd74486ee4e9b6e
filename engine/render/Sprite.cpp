/*
 * Validates the rectangle, pivot and scale of a sprite and turns them into local bounds and a
 * textured quad. Create refuses bad values up front, so the geometry code can divide by the scale
 * and the texture size without checking again. The quad is built on the first GetMesh call and
 * then kept; the texture, rect, pivot and scale it is derived from have no setters, so it never
 * has to be rebuilt.
 */
#include "engine/render/Sprite.h"

#include "engine/render/GraphicsError.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture2D.h"

#include <fmt/format.h>

#include <cmath>

namespace engine {

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot,
                                       float pixelsPerUnit) {
    if (!texture || texture->IsDestroyed()) {
        throw GraphicsError(GraphicsErrorKind::InvalidArgument,
                            "Sprite::Create: no texture (null or destroyed)");
    }
    // NaN makes every ordering comparison below false, so without this test a NaN rect would pass
    // as being inside the texture.
    bool finite = std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
                  std::isfinite(rect.height);
    if (!finite || rect.width <= 0 || rect.height <= 0 || rect.x < 0 || rect.y < 0 ||
        rect.XMax() > static_cast<float>(texture->Width()) ||
        rect.YMax() > static_cast<float>(texture->Height())) {
        throw GraphicsError(GraphicsErrorKind::InvalidArgument,
                            fmt::format("Sprite::Create: rect ({}, {}, {}, {}) is not inside the "
                                        "{} x {} texture",
                                        rect.x, rect.y, rect.width, rect.height, texture->Width(),
                                        texture->Height()));
    }
    if (!(pixelsPerUnit > 0.0f) || !std::isfinite(pixelsPerUnit)) {
        throw GraphicsError(
            GraphicsErrorKind::InvalidArgument,
            fmt::format("Sprite::Create: pixels per unit {} is not positive", pixelsPerUnit));
    }
    // Only finiteness is required: a pivot outside 0..1 is accepted and puts the local origin
    // outside the picture.
    if (!std::isfinite(pivot.x) || !std::isfinite(pivot.y)) {
        throw GraphicsError(GraphicsErrorKind::InvalidArgument,
                            "Sprite::Create: pivot is not finite");
    }
    std::shared_ptr<Sprite> sprite(new Sprite());
    sprite->_texture = std::move(texture);
    sprite->_rect = rect;
    sprite->_pivot = pivot;
    sprite->_pixelsPerUnit = pixelsPerUnit;
    // Read through the sprite, because `texture` was moved from above.
    sprite->_name = sprite->_texture->Name();
    return sprite;
}

// Defined here because destroying the `unique_ptr<Mesh>` needs the complete Mesh type, which the
// header only forward-declares.
Sprite::~Sprite() = default;

void Sprite::SetBorder(Vector4 border) {
    const float values[4] = {border.x, border.y, border.z, border.w};
    for (float value : values) {
        if (!std::isfinite(value) || value < 0.0f) {
            throw GraphicsError(GraphicsErrorKind::InvalidArgument,
                                fmt::format("Sprite {}: border ({}, {}, {}, {}) has a negative or "
                                            "non-finite side",
                                            _name, border.x, border.y, border.z, border.w));
        }
    }
    // Opposite strips may meet but not overlap: 40 + 60 fits a rect 100 wide, 41 + 60 throws.
    if (border.x + border.z > _rect.width || border.y + border.w > _rect.height) {
        throw GraphicsError(
            GraphicsErrorKind::InvalidArgument,
            fmt::format("Sprite {}: border ({}, {}, {}, {}) does not fit the {} x {} rect", _name,
                        border.x, border.y, border.z, border.w, _rect.width, _rect.height));
    }
    // Assigned after all checks, so a refused border leaves the previous one in place.
    _border = border;
}

// A 200 x 100 rect at 100 pixels per unit with pivot (0.5, 0) gives size (2, 1, 0.2) and centre
// (0, 0.5, 0).
Bounds Sprite::GetBounds() const {
    float w = _rect.width / _pixelsPerUnit;
    float h = _rect.height / _pixelsPerUnit;
    return Bounds({(0.5f - _pivot.x) * w, (0.5f - _pivot.y) * h, 0.0f}, {w, h, 0.2f});
}

Mesh& Sprite::GetMesh() const {
    if (!_mesh) {
        float w = _rect.width / _pixelsPerUnit;
        float h = _rect.height / _pixelsPerUnit;
        float left = -_pivot.x * w;
        float bottom = -_pivot.y * h;
        auto tw = static_cast<float>(_texture->Width());
        auto th = static_cast<float>(_texture->Height());
        // Pixels become 0..1 texture coordinates: x 64 and width 64 in a texture 256 wide give u0
        // = 0.25 and u1 = 0.5.
        float u0 = _rect.x / tw;
        float u1 = _rect.XMax() / tw;
        float v0 = _rect.y / th;
        float v1 = _rect.YMax() / th;
        _mesh = std::make_unique<Mesh>();
        _mesh->SetName(_name);
        _mesh->SetVertices({{left, bottom, 0},
                            {left + w, bottom, 0},
                            {left + w, bottom + h, 0},
                            {left, bottom + h, 0}});
        // Same corner order as the vertices: counter-clockwise from bottom left.
        _mesh->SetUVs({{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}});
        _mesh->SetTriangles({0, 1, 2, 0, 2, 3});
    }
    return *_mesh;
}

}  // namespace engine
