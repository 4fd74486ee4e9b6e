/*
 * Holds the GL name and sampling state that concrete textures share; the setters make no GL call
 * and only flag a real change.
 */
#include "engine/render/Texture.h"

#include "engine/render/GlInternal.h"

namespace engine {

Texture::Texture(int width, int height) : _width(width), _height(height) {
}

Texture::~Texture() {
    ReleaseGpuTexture();
}

void Texture::SetFilterMode(FilterMode mode) {
    if (mode != _filterMode) {
        _filterMode = mode;
        _samplerDirty = true;
    }
}

void Texture::SetWrapMode(TextureWrapMode mode) {
    if (mode != _wrapMode) {
        _wrapMode = mode;
        _samplerDirty = true;
    }
}

void Texture::Destroy() {
    ReleaseGpuTexture();
    _destroyed = true;
}

void Texture::ReleaseGpuTexture() {
    // A borrowed name is forgotten, not deleted. Zeroing it lets the destructor run after
    // Destroy().
    if (_texture != 0 && _ownsTexture) {
        gl::Release(gl::ObjectType::Texture, _texture);
    }
    _texture = 0;
    _samplerDirty = true;
}

}  // namespace engine
