/*
 * Backs each render target with GL objects made on demand, and keeps two pieces of process-wide
 * state: the active target and a pool of temporary ones. Create builds the colour texture,
 * framebuffer and optional depth buffer together, and a nonzero _framebuffer marks them as
 * present. Release undoes that and may be followed by another Create, whereas Create refuses once
 * the target is destroyed. A temporary target goes from GetTemporary to ReleaseTemporary, then is
 * either handed out again or dropped by CollectTemporaryTargets. Nothing here takes a lock, so the
 * pool and the active pointer depend on main-thread use.
 */
#include "engine/render/RenderTexture.h"

#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/render/GlInternal.h"
#include "engine/render/GraphicsError.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace engine {

namespace {

// Does not own its target. The destructor, Destroy and ReleaseTemporary each clear it when it
// points at their target; Release leaves it, since the target can be created again.
RenderTexture* g_active = nullptr;

// The pool keeps its reference even while a target is lent out, so a caller dropping its pointer
// without ReleaseTemporary leaves the entry in use for good.
struct PooledTarget {
    std::shared_ptr<RenderTexture> target;
    bool inUse = false;
    int64_t lastUsedFrame = 0;
};

std::vector<PooledTarget>& Pool() {
    static std::vector<PooledTarget> pool;
    return pool;
}

// Free pooled targets are kept this many frames for reuse before they are dropped.
constexpr int64_t TemporaryIdleFrames = 30;

}  // namespace

RenderTexture::RenderTexture(int width, int height, int depthBits)
    : Texture(width, height), _depthBits(depthBits) {
    // No GL object exists yet, so throwing here leaves none to free; the destructor does not run
    // for a constructor that throws.
    if (width < 1 || height < 1) {
        throw GraphicsError(
            GraphicsErrorKind::InvalidArgument,
            fmt::format("RenderTexture: size {} x {} is not positive", width, height));
    }
    if (depthBits != 0 && depthBits != 16 && depthBits != 24) {
        throw GraphicsError(GraphicsErrorKind::InvalidArgument,
                            fmt::format("RenderTexture: depth {} is not 0, 16 or 24", depthBits));
    }
    _wrapMode = TextureWrapMode::Clamp;
}

RenderTexture::~RenderTexture() {
    if (g_active == this) {
        g_active = nullptr;
    }
    Release();
}

bool RenderTexture::Create() {
    gl::RequireMainThread("RenderTexture::Create");
    if (_destroyed) {
        return false;
    }
    if (_framebuffer != 0) {
        return true;
    }
    // Create can be called in the middle of drawing, so the bound framebuffer is remembered and
    // put back; otherwise later draws would land in the new target.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenTextures(1, &_texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, _texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, _width, _height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    // A new texture object starts with GL's default filter and wrap modes, so the settings must be
    // sent again, also after a Release and second Create.
    _samplerDirty = true;
    _hasMipmaps = false;
    glGenFramebuffers(1, &_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture, 0);
    if (_depthBits > 0) {
        glGenRenderbuffers(1, &_depthBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, _depthBuffer);
        // The 24-bit format packs 8 stencil bits beside the depth and needs the combined
        // attachment point; the 16-bit one has no stencil.
        if (_depthBits == 24) {
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, _width, _height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                      _depthBuffer);
        } else {
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, _width, _height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                      _depthBuffer);
        }
    }
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Log::Error("[RenderTexture] {} x {} framebuffer incomplete (0x{:04x})", _width, _height,
                   status);
        // Frees the partly built set and zeroes _framebuffer, so IsCreated stays false and a later
        // Create tries again.
        Release();
        return false;
    }
    gl::LogErrors("RenderTexture::Create");
    return true;
}

void RenderTexture::Release() {
    if (_framebuffer != 0) {
        gl::Release(gl::ObjectType::Framebuffer, _framebuffer);
        _framebuffer = 0;
    }
    if (_depthBuffer != 0) {
        gl::Release(gl::ObjectType::Renderbuffer, _depthBuffer);
        _depthBuffer = 0;
    }
    ReleaseGpuTexture();
}

void RenderTexture::Destroy() {
    if (g_active == this) {
        g_active = nullptr;
    }
    Release();
    Texture::Destroy();
}

RenderTexture* RenderTexture::Active() {
    return g_active;
}

void RenderTexture::SetActive(RenderTexture* target) {
    g_active = target;
}

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depthBits) {
    for (auto& entry : Pool()) {
        const RenderTexture& t = *entry.target;
        // Only an exact match is reused: a free 1024 x 512 target never serves a 512 x 512
        // request. Nothing is cleared on reuse, so the previous user's pixels may still be there.
        if (!entry.inUse && t.Width() == width && t.Height() == height && t.Depth() == depthBits &&
            !t.IsDestroyed()) {
            entry.inUse = true;
            entry.lastUsedFrame = Time::FrameCount();
            return entry.target;
        }
    }
    auto target = std::make_shared<RenderTexture>(width, height, depthBits);
    target->SetName("Temporary");
    Pool().push_back({target, true, Time::FrameCount()});
    return target;
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& target) {
    for (auto& entry : Pool()) {
        // Matches by identity, so null or a target that is not in the pool is ignored. A second
        // release merely restarts the idle count.
        if (entry.target == target) {
            entry.inUse = false;
            entry.lastUsedFrame = Time::FrameCount();
            if (g_active == target.get()) {
                g_active = nullptr;
            }
            return;
        }
    }
}

void RenderBackend::CollectTemporaryTargets() {
    auto& pool = Pool();
    int64_t now = Time::FrameCount();
    std::erase_if(pool, [now](const PooledTarget& entry) {
        // Given back in frame 100, a target survives through frame 130 (30 is not above 30) and
        // goes at the first collection from frame 131 on.
        return !entry.inUse && now - entry.lastUsedFrame > TemporaryIdleFrames;
    });
}

}  // namespace engine
