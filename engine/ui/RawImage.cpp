/*
 * Stores what to draw; setters call MarkChanged only for a different value, and textures are
 * compared by pointer.
 */
#include "engine/ui/RawImage.h"

namespace engine {

void RawImage::SetTexture(std::shared_ptr<Texture> texture) {
    if (texture == _texture) {
        return;
    }
    _texture = std::move(texture);
    MarkChanged();
}

void RawImage::SetUvRect(Rect uvRect) {
    if (uvRect == _uvRect) {
        return;
    }
    _uvRect = uvRect;
    MarkChanged();
}

}  // namespace engine
