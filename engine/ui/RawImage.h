#pragma once
// A texture shown on a UI rectangle as it is, without a sprite: a downloaded picture, a GIF's or
// a video's current frame, a render texture. `uvRect` picks the part of the texture shown
// (normalised; (0, 0, 1, 1) is all of it, a negative size mirrors it). Tinted by the colour; a
// plain colour when there is no texture. The texture is held, not owned: whoever made it (a
// player, a download) may change its pixels between frames.

#include "engine/ui/Graphic.h"

#include <memory>

namespace engine {

class Texture;

class RawImage final : public Graphic {
public:
    [[nodiscard]] const std::shared_ptr<Texture>& GetTexture() const { return _texture; }
    void SetTexture(std::shared_ptr<Texture> texture);
    [[nodiscard]] Rect UvRect() const { return _uvRect; }
    void SetUvRect(Rect uvRect);

private:
    std::shared_ptr<Texture> _texture;
    Rect _uvRect{0.0f, 0.0f, 1.0f, 1.0f};
};

}  // namespace engine
