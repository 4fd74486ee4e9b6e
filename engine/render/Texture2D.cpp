/*
 * Pairs a CPU image with a GL texture that is brought up to date on request. Pixel edits change
 * only _image; Apply, or DownloadPixels when no GL name exists yet, sends it through Upload.
 * _readable tells whether the CPU copy may be used, and _ownsTexture whether the GL name may be
 * deleted. LoadImage and Reinitialize can change the size, so they release the GL object and the
 * next upload allocates new storage.
 */
#include "engine/render/Texture2D.h"

#include "engine/image/ImageCodec.h"
#include "engine/render/GlInternal.h"
#include "engine/render/GraphicsError.h"
#include "engine/render/RenderTexture.h"

#include <fmt/format.h>

#include <cstring>
#include <stdexcept>
#include <utility>

namespace engine {

namespace {

void CheckSize(int width, int height, const char* what) {
    if (width < 1 || height < 1) {
        throw GraphicsError(GraphicsErrorKind::InvalidArgument,
                            fmt::format("{}: size {} x {} is not positive", what, width, height));
    }
}

TextureFormat ToTextureFormat(PixelFormat format) {
    return format == PixelFormat::RGBA8 ? TextureFormat::RGBA32 : TextureFormat::RGB24;
}

}  // namespace

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain, bool linear)
    : Texture(width, height), _format(format), _mipChain(mipChain), _linear(linear) {
    // Checked before the image is allocated, so a zero or negative size never reaches Image.
    CheckSize(width, height, "Texture2D");
    _image = Image(width, height, ToPixelFormat(format));
}

std::shared_ptr<Texture2D> Texture2D::FromImage(Image image, bool mipChain) {
    CheckSize(image.Width(), image.Height(), "Texture2D::FromImage");
    // The constructor always allocates an image, so it gets a 1 x 1 one that is replaced below.
    // The size is copied before the move, because `image` must not be read after it.
    auto texture = std::make_shared<Texture2D>(1, 1, ToTextureFormat(image.Format()), mipChain);
    texture->_width = image.Width();
    texture->_height = image.Height();
    texture->_image = std::move(image);
    return texture;
}

std::shared_ptr<Texture2D> Texture2D::CreateExternalTexture(int width, int height,
                                                            TextureFormat format, bool mipChain,
                                                            bool linear, uint32_t nativeTexture) {
    auto texture = std::make_shared<Texture2D>(1, 1, format, mipChain, linear);
    CheckSize(width, height, "Texture2D::CreateExternalTexture");
    texture->_width = width;
    texture->_height = height;
    texture->_image = Image();
    texture->_readable = false;
    texture->_ownsTexture = false;
    texture->_texture = nativeTexture;
    texture->_uploaded = true;
    // Nothing here builds mip levels, so `mipChain` is the caller's word that the foreign texture
    // already has them.
    texture->_hasMipmaps = mipChain;
    return texture;
}

const Image& Texture2D::GetImage() const {
    RequireReadable("Texture2D::image");
    return _image;
}

Rgba8 Texture2D::GetPixel(int x, int y) const {
    RequireReadable("Texture2D::GetPixel");
    // Valid coordinates end one short of the size: in a 4 x 2 texture (3, 1) is the last pixel and
    // (4, 1) throws.
    if (x < 0 || y < 0 || x >= _width || y >= _height) {
        throw std::out_of_range(
            fmt::format("Texture2D::GetPixel: ({}, {}) outside {} x {}", x, y, _width, _height));
    }
    return _image.GetPixel(x, y);
}

void Texture2D::SetPixel(int x, int y, Rgba8 color) {
    RequireReadable("Texture2D::SetPixel");
    if (x < 0 || y < 0 || x >= _width || y >= _height) {
        throw std::out_of_range(
            fmt::format("Texture2D::SetPixel: ({}, {}) outside {} x {}", x, y, _width, _height));
    }
    // Leaves _uploaded as it was: after a first upload the GL object keeps its old pixels until
    // the next Apply.
    _image.SetPixel(x, y, color);
}

void Texture2D::SetPixels(const Image& pixels) {
    RequireReadable("Texture2D::SetPixels");
    if (pixels.Width() != _width || pixels.Height() != _height) {
        throw std::invalid_argument(
            fmt::format("Texture2D::SetPixels: {} x {} pixels for a {} x {} texture",
                        pixels.Width(), pixels.Height(), _width, _height));
    }
    // The image stays in its own format because Upload picks the GL format from _format, and the
    // two must agree.
    _image = pixels.Format() == _image.Format() ? pixels : pixels.ConvertTo(_image.Format());
}

void Texture2D::SetPixelData(std::span<const uint8_t> bytes) {
    RequireReadable("Texture2D::SetPixelData");
    // The exact match keeps the copy below inside both buffers; a 4 x 2 RGBA32 texture takes 4 * 2
    // * 4 = 32 bytes.
    if (bytes.size() != _image.Pixels().size()) {
        throw std::invalid_argument(fmt::format("Texture2D::SetPixelData: {} bytes for {} expected",
                                                bytes.size(), _image.Pixels().size()));
    }
    std::memcpy(_image.Pixels().data(), bytes.data(), bytes.size());
}

void Texture2D::LoadImage(std::span<const uint8_t> encoded) {
    // Does not ask for _readable: a texture whose CPU copy was dropped by Apply gets a new one
    // here.
    if (_destroyed || !_ownsTexture) {
        throw std::logic_error("Texture2D::LoadImage: the texture is destroyed or external");
    }
    // Decoded into a local first, so bytes that fail to decode throw before any member has
    // changed.
    Image decoded = DecodeImage(encoded);
    _width = decoded.Width();
    _height = decoded.Height();
    _format = ToTextureFormat(decoded.Format());
    _image = std::move(decoded);
    _readable = true;
    // The old GL storage has the old size and format. With the name back at 0, Upload allocates
    // again instead of writing into it.
    ReleaseGpuTexture();
    _uploaded = false;
}

void Texture2D::Reinitialize(int width, int height, TextureFormat format) {
    CheckSize(width, height, "Texture2D::Reinitialize");
    if (_destroyed || !_ownsTexture) {
        throw std::logic_error("Texture2D::Reinitialize: the texture is destroyed or external");
    }
    _width = width;
    _height = height;
    _format = format;
    _image = Image(width, height, ToPixelFormat(format));
    _readable = true;
    ReleaseGpuTexture();
    _uploaded = false;
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable) {
    gl::RequireMainThread("Texture2D::Apply");
    if (_destroyed) {
        throw std::logic_error("Texture2D::Apply: the texture is destroyed");
    }
    if (!_readable) {
        return;  // nothing on the CPU side to upload
    }
    // Uploads before the CPU copy is dropped, so if Upload throws the pixels are still there and
    // the texture stays readable.
    Upload(updateMipmaps);
    if (makeNoLongerReadable) {
        _image = Image();
        _readable = false;
    }
}

void Texture2D::Upload(bool updateMipmaps) {
    // A new name needs glTexImage2D to allocate storage; an existing one is overwritten in place
    // by glTexSubImage2D. That holds only while size and format match the allocation, so code
    // changing either must call ReleaseGpuTexture first.
    bool fresh = _texture == 0;
    if (fresh) {
        glGenTextures(1, &_texture);
        if (_texture == 0) {
            throw GraphicsError(GraphicsErrorKind::ResourceCreation,
                                "Texture2D: glGenTextures gave no texture");
        }
        // A new GL texture starts with GL's default sampling parameters, so the filter and wrap
        // modes have to be set on it.
        _samplerDirty = true;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, _texture);
    GLenum format = _format == TextureFormat::RGBA32 ? GL_RGBA : GL_RGB;
    GLint internal = _format == TextureFormat::RGBA32 ? GL_RGBA8 : GL_RGB8;
    if (fresh) {
        glTexImage2D(GL_TEXTURE_2D, 0, internal, _width, _height, 0, format, GL_UNSIGNED_BYTE,
                     _image.Pixels().data());
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, _width, _height, format, GL_UNSIGNED_BYTE,
                        _image.Pixels().data());
    }
    // Levels above 0 are derived from the level just written. With `updateMipmaps` false they keep
    // whatever they held before.
    if (_mipChain && updateMipmaps) {
        glGenerateMipmap(GL_TEXTURE_2D);
        _hasMipmaps = true;
        _samplerDirty = true;
    }
    _uploaded = true;
    gl::LogErrors("Texture2D upload");
}

void Texture2D::ReadPixels(RectInt source, int destX, int destY) {
    gl::RequireMainThread("Texture2D::ReadPixels");
    RequireReadable("Texture2D::ReadPixels");
    // Ending exactly on the edge is allowed: at width 100 and destX 90, a source 10 wide fits and
    // one 11 wide throws.
    if (destX < 0 || destY < 0 || destX + source.width > _width ||
        destY + source.height > _height) {
        throw GraphicsError(
            GraphicsErrorKind::InvalidArgument,
            fmt::format("Texture2D::ReadPixels: {} x {} at ({}, {}) does not fit a "
                        "{} x {} texture",
                        source.width, source.height, destX, destY, _width, _height));
    }
    // With full-width rows starting at column 0 the destination is one unbroken run from row
    // destY, so no temporary image is needed.
    if (_format == TextureFormat::RGBA32 && destX == 0 && source.width == _width) {
        // Whole rows of RGBA: read straight into the CPU copy (recorders do this every frame).
        RenderBackend::ReadTargetInto(RenderTexture::Active(), source, _image.Row(destY));
        return;
    }
    Image read = RenderBackend::ReadTarget(RenderTexture::Active(), source, _image.Format());
    size_t rowBytes = read.RowBytes();
    // Byte offset of the first column within a row: destX 3 is 12 bytes in at 4 bytes a pixel.
    // Each row is copied separately, leaving the pixels on either side untouched.
    size_t offset = static_cast<size_t>(destX) * static_cast<size_t>(_image.PixelBytes());
    for (int y = 0; y < source.height; ++y) {
        std::memcpy(_image.Row(destY + y) + offset, read.Row(y), rowBytes);
    }
}

Image Texture2D::DownloadPixels() const {
    gl::RequireMainThread("Texture2D::DownloadPixels");
    if (_destroyed) {
        throw std::logic_error("Texture2D::DownloadPixels: the texture is destroyed");
    }
    // A texture never uploaded has nothing to read back, so this const method may first have to
    // create its GL object.
    auto* self = const_cast<Texture2D*>(this);
    if (_texture == 0) {
        self->Upload(true);
    }
    // The caller's framebuffer binding is saved here and put back below, so a read in the middle
    // of drawing does not redirect later draws.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture, 0);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // Read as RGBA whatever the texture's format: rows are then multiples of 4 bytes, and GL's
    // default pack alignment adds no padding. An RGB row 5 pixels wide would be 15 bytes, padded
    // to 16.
    std::vector<uint8_t> rgba(static_cast<size_t>(_width) * static_cast<size_t>(_height) * 4);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        glReadPixels(0, 0, _width, _height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &framebuffer);
    // Throws only after the binding is restored and the temporary framebuffer deleted, so a
    // failure leaves neither behind.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        throw GraphicsError(
            GraphicsErrorKind::ResourceCreation,
            fmt::format("Texture2D::DownloadPixels: framebuffer incomplete (0x{:04x})", status));
    }
    return FromRgbaRows(_width, _height, std::move(rgba), ToPixelFormat(_format));
}

void Texture2D::Destroy() {
    // The base call releases the GL name and sets _destroyed, which makes Apply, LoadImage and
    // Reinitialize throw from then on. Width and height keep their values.
    Texture::Destroy();
    _image = Image();
    _readable = false;
    _uploaded = false;
}

void Texture2D::RequireReadable(const char* what) const {
    if (!_readable) {
        throw std::logic_error(
            fmt::format("{}: the texture is not readable (destroyed, external or "
                        "applied with makeNoLongerReadable)",
                        what));
    }
}

}  // namespace engine
