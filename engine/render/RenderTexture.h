#pragma once
// A texture cameras and blits draw into: an RGBA8 colour texture plus an optional depth buffer.
// GPU objects are made by Create() or on first use, freed by Release() (and remade on the next
// use) or Destroy() (for good). `active()` is the target ReadPixels reads from; null stands for
// the screen. Main thread only.

#include "engine/render/Texture.h"

#include <memory>

namespace engine {

class RenderTexture final : public Texture {
public:
    // `depthBits` is 0 (no depth buffer), 16 or 24. Throws GraphicsError (InvalidArgument) for a
    // size below 1 or another depth.
    RenderTexture(int width, int height, int depthBits = 24);
    ~RenderTexture() override;

    [[nodiscard]] int Depth() const { return _depthBits; }
    // Makes the GPU objects; false (logged) when the driver refuses the framebuffer.
    bool Create();
    [[nodiscard]] bool IsCreated() const { return _framebuffer != 0; }
    void Release();
    void Destroy() override;

    [[nodiscard]] static RenderTexture* Active();
    // The caller keeps `target` alive while it is active; a destroyed target stops being active.
    static void SetActive(RenderTexture* target);

    // A pooled target of this size and depth, created if none is free. Give it back with
    // ReleaseTemporary; pooled targets unused for a few frames are freed.
    [[nodiscard]] static std::shared_ptr<RenderTexture> GetTemporary(int width, int height,
                                                                     int depthBits = 24);
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& target);

private:
    friend class RenderBackend;
    uint32_t _framebuffer = 0;
    uint32_t _depthBuffer = 0;
    int _depthBits = 24;
};

}  // namespace engine
