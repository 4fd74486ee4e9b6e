#pragma once
// Reading rendered pixels back to the CPU. Rows come bottom-up, as GL and Image keep them.
//
// ReadPixels             synchronous: waits for the GPU to finish drawing the target.
// AsyncGPUReadback       queues a copy into a pixel buffer behind a fence and returns at once;
//                        the RenderPipeline polls the fence at the start of each later frame
//                        (never blocking) and calls the callback there, on the main thread. The
//                        request's pixels are those of the target when Request was called.
// Both read the screen (null target) or a RenderTexture; the screen is read before it is
// presented, so call them after the frame's cameras have drawn (an EndOfFrame continuation).

#include "engine/image/Image.h"
#include "engine/render/Texture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace engine {

class RenderTexture;

// The whole target, or `rect` of it (GraphicsError InvalidArgument when not inside it).
[[nodiscard]] Image ReadPixels(RenderTexture* source, PixelFormat format = PixelFormat::RGBA8);
[[nodiscard]] Image ReadPixels(RenderTexture* source, RectInt rect,
                               PixelFormat format = PixelFormat::RGBA8);

class AsyncGPUReadbackRequest {
public:
    [[nodiscard]] bool Done() const { return _done; }
    // Done without pixels: the fence failed or the pipeline went away first.
    [[nodiscard]] bool HasError() const { return _hasError; }
    [[nodiscard]] int Width() const { return _rect.width; }
    [[nodiscard]] int Height() const { return _rect.height; }
    // The pixels; std::logic_error before done() or when hasError().
    [[nodiscard]] const Image& GetData() const;
    // Time::frameCount() when requested and when completed (0 while pending).
    [[nodiscard]] int64_t RequestFrame() const { return _requestFrame; }
    [[nodiscard]] int64_t CompletedFrame() const { return _completedFrame; }

private:
    friend class AsyncGPUReadback;
    RectInt _rect;
    PixelFormat _format = PixelFormat::RGBA8;
    bool _done = false;
    bool _hasError = false;
    int64_t _requestFrame = 0;
    int64_t _completedFrame = 0;
    Image _data;
};

class AsyncGPUReadback {
public:
    using Callback = std::function<void(const AsyncGPUReadbackRequest&)>;
    // RGBA8 rows bottom-up, width * height * 4 bytes, valid only during the call.
    using PixelsCallback =
        std::function<void(std::span<const uint8_t> pixels, int width, int height)>;

    // Throws std::logic_error when no RenderPipeline exists (nobody would complete it) and
    // GraphicsError for a rectangle outside the target. The callback may be empty (poll done()).
    static std::shared_ptr<const AsyncGPUReadbackRequest> Request(
        RenderTexture* source, Callback callback = {}, PixelFormat format = PixelFormat::RGBA8);
    static std::shared_ptr<const AsyncGPUReadbackRequest> Request(
        RenderTexture* source, RectInt rect, Callback callback,
        PixelFormat format = PixelFormat::RGBA8);

    // For recorders, which copy every frame anyway: the whole target read back as RGBA8, its
    // bytes seen in place in the read-back buffer (no Image is made: the request's GetData() is
    // empty). Called as Request's callbacks are, but not when the read-back fails.
    static std::shared_ptr<const AsyncGPUReadbackRequest> RequestPixels(RenderTexture* source,
                                                                        PixelsCallback callback);

    [[nodiscard]] static int PendingCount();

    // For the pipeline: completes requests of earlier frames whose fence has signalled.
    static void Poll();
    // For the pipeline's teardown: ends pending requests with an error, without callbacks.
    static void AbandonPending();
};

}  // namespace engine
