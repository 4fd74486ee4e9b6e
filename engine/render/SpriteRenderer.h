#pragma once
// Draws a sprite on its object's XY plane (the sprite's pivot at the object's origin), tinted by
// `color`, with the "Sprites/Default" material unless another is set. Transparent: ordered by
// sorting layer and order, then far to near. A renderer without sprite draws nothing and has
// zero-size bounds at its position.

#include "engine/render/Renderer.h"

#include <memory>

namespace engine {

class Sprite;

class SpriteRenderer final : public Renderer {
public:
    SpriteRenderer() = default;

    [[nodiscard]] const std::shared_ptr<Sprite>& GetSprite() const { return _sprite; }
    void SetSprite(std::shared_ptr<Sprite> sprite) { _sprite = std::move(sprite); }
    [[nodiscard]] Color GetColor() const { return _color; }
    void SetColor(Color color) { _color = color; }
    // Mirror the picture about the pivot; bounds stay the sprite's.
    [[nodiscard]] bool FlipX() const { return _flipX; }
    void SetFlipX(bool flip) { _flipX = flip; }
    [[nodiscard]] bool FlipY() const { return _flipY; }
    void SetFlipY(bool flip) { _flipY = flip; }

    // The sprite's bounds (zero size at the origin without a sprite).
    [[nodiscard]] Bounds LocalBounds() const override;
    void CollectDraws(const CameraView& view, DrawList& out) override;

protected:
    [[nodiscard]] std::shared_ptr<Material> DefaultMaterial() const override;

private:
    std::shared_ptr<Sprite> _sprite;
    Color _color = Color::White();
    bool _flipX = false;
    bool _flipY = false;
    MaterialPropertyBlock _drawProperties;
};

}  // namespace engine
