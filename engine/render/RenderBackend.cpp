/*
 * Connects textures, render targets and read-back to GL. Textures and targets get their GL objects
 * on first use: BindTexture, BindTarget and FramebufferOf start the creation when the handle is
 * still 0. A null RenderTexture means the screen, which is framebuffer 0 with the device's screen
 * size. Read-back runs from ReadTarget through ReadTargetInto, which fetches RGBA bytes, to
 * FromRgbaRows, which makes the Image in the wanted format.
 */
#include "engine/render/GlInternal.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/GraphicsError.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"

#include <fmt/format.h>

#include <cstring>
#include <utility>

namespace engine {

namespace {

// In GL a minification filter that samples mipmaps makes a texture without them incomplete, so
// those variants are chosen only when the levels exist. Trilinear without mipmaps therefore gives
// the same GL_LINEAR as Bilinear.
GLint MinFilter(FilterMode mode, bool mipmaps) {
    switch (mode) {
        case FilterMode::Point:
            return mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
        case FilterMode::Bilinear:
            return mipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
        case FilterMode::Trilinear:
            return mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    }
    return GL_LINEAR;
}

GLint Wrap(TextureWrapMode mode) {
    switch (mode) {
        case TextureWrapMode::Repeat:
            return GL_REPEAT;
        case TextureWrapMode::Clamp:
            return GL_CLAMP_TO_EDGE;
        case TextureWrapMode::Mirror:
            return GL_MIRRORED_REPEAT;
    }
    return GL_REPEAT;
}

}  // namespace

// Takes four bytes per pixel whatever format is asked for. RGBA8 moves the buffer into the Image;
// any other format comes out as RGB8 with alpha dropped: pixel 1 reads bytes 4 to 6 and writes
// bytes 3 to 5.
Image FromRgbaRows(int width, int height, std::vector<uint8_t> rgba, PixelFormat format) {
    if (format == PixelFormat::RGBA8) {
        return Image(width, height, PixelFormat::RGBA8, std::move(rgba));
    }
    Image out(width, height, PixelFormat::RGB8);
    uint8_t* dst = out.Pixels().data();
    const uint8_t* src = rgba.data();
    size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < pixels; ++i) {
        dst[i * 3 + 0] = src[i * 4 + 0];
        dst[i * 3 + 1] = src[i * 4 + 1];
        dst[i * 3 + 2] = src[i * 4 + 2];
    }
    return out;
}

// On false the texture has not been bound to the unit, so the caller must bind a substitute, as
// Draw does with BindWhiteTexture.
bool RenderBackend::BindTexture(Texture& texture, int unit) {
    if (texture._destroyed) {
        return false;
    }
    if (texture._texture == 0) {
        auto* texture2D = dynamic_cast<Texture2D*>(&texture);
        auto* renderTexture = dynamic_cast<RenderTexture*>(&texture);
        if (texture2D != nullptr && texture2D->_readable) {
            texture2D->Upload(true);
        } else if (renderTexture != nullptr) {
            renderTexture->Create();
        }
        if (texture._texture == 0) {
            return false;
        }
    }
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, texture._texture);
    // Filter and wrap modes are stored in the GL texture object, so they are sent only after a
    // change, and only once the texture is bound.
    if (texture._samplerDirty) {
        bool mipmaps = texture._hasMipmaps;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        MinFilter(texture._filterMode, mipmaps));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                        texture._filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, Wrap(texture._wrapMode));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, Wrap(texture._wrapMode));
        texture._samplerDirty = false;
    }
    return true;
}

// The lambda runs on the first call only; later calls, for whatever unit, rely on the bind that
// follows it.
void RenderBackend::BindWhiteTexture(int unit) {
    // One per process, like the device it belongs to.
    static const GLuint white = [unit] {
        const uint8_t pixel[4] = {255, 255, 255, 255};
        GLuint made = 0;
        glGenTextures(1, &made);
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, made);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return made;
    }();
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, white);
}

GLuint RenderBackend::FramebufferOf(RenderTexture* target) {
    if (target == nullptr) {
        return 0;
    }
    // A failed creation throws here, while BindTarget reports it by returning false.
    if (target->_framebuffer == 0 && !target->Create()) {
        throw GraphicsError(GraphicsErrorKind::ResourceCreation,
                            fmt::format("RenderTexture {} x {} could not be created",
                                        target->Width(), target->Height()));
    }
    return target->_framebuffer;
}

bool RenderBackend::BindTarget(RenderTexture* target) {
    if (target != nullptr &&
        (target->IsDestroyed() || (target->_framebuffer == 0 && !target->Create()))) {
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, target != nullptr ? target->_framebuffer : 0);
    // The viewport is not part of a framebuffer's state, so it has to be set with each change of
    // target.
    glViewport(0, 0, TargetWidth(target), TargetHeight(target));
    return true;
}

int RenderBackend::TargetWidth(const RenderTexture* target) {
    return target != nullptr ? target->Width() : GraphicsDevice::Get().ScreenWidth();
}

int RenderBackend::TargetHeight(const RenderTexture* target) {
    return target != nullptr ? target->Height() : GraphicsDevice::Get().ScreenHeight();
}

void RenderBackend::CheckReadRect(RenderTexture* target, RectInt rect) {
    int w = TargetWidth(target);
    int h = TargetHeight(target);
    if (rect.width < 1 || rect.height < 1 || rect.x < 0 || rect.y < 0 || rect.XMax() > w ||
        rect.YMax() > h) {
        throw GraphicsError(
            GraphicsErrorKind::InvalidArgument,
            fmt::format("read-back of {} x {} at ({}, {}) is not inside the {} x {} "
                        "target",
                        rect.width, rect.height, rect.x, rect.y, w, h));
    }
}

Image RenderBackend::ReadTarget(RenderTexture* target, RectInt rect, PixelFormat format) {
    // Checked before the allocation, because a negative width cast to size_t would ask for an
    // enormous buffer.
    CheckReadRect(target, rect);
    std::vector<uint8_t> rgba(static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height) *
                              4);
    ReadTargetInto(target, rect, rgba.data());
    return FromRgbaRows(rect.width, rect.height, std::move(rgba), format);
}

// The buffer must hold width * height * 4 bytes: a 2 x 3 rectangle writes 24. Four-byte pixels fit
// GL's default row alignment of 4, so the rows follow one another without padding.
void RenderBackend::ReadTargetInto(RenderTexture* target, RectInt rect, uint8_t* rgba) {
    CheckReadRect(target, rect);
    // Saved before FramebufferOf can create the target. The restore through GL_FRAMEBUFFER sets
    // both the draw and the read binding, so drawing can go on where it was.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, FramebufferOf(target));
    glReadPixels(rect.x, rect.y, rect.width, rect.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    gl::LogErrors("ReadPixels");
}

}  // namespace engine
