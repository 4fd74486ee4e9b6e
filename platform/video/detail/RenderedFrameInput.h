#pragma once
// The common part of the camera and material inputs: once a frame, at the end of the frame
// (after the cameras and the end-of-frame continuations, before the screen is presented), draw
// the frame into a render target of the recorder's size, take a timestamp from the clock, and
// commit the target's pixels through a FrameReadback. Not part of the public API. Main thread.

#include "engine/base/FrameLoop.h"
#include "platform/video/IClock.h"
#include "platform/video/IMediaRecorder.h"
#include "platform/video/detail/FrameReadback.h"

#include <cstdint>
#include <memory>

namespace engine {
class RenderTexture;
}

namespace platform::detail {

class RenderedFrameInput {
public:
    // Between the scheduler's end-of-frame continuations (order 0) and the present.
    static constexpr int RecordOrder = 500'000;

    virtual ~RenderedFrameInput();
    RenderedFrameInput(const RenderedFrameInput&) = delete;
    RenderedFrameInput& operator=(const RenderedFrameInput&) = delete;

    // No frame is drawn or committed after this; read-backs still on their way are dropped.
    void Stop();
    // Stops and frees the render target and the read-back texture. Idempotent.
    void Dispose();

    [[nodiscard]] bool CanRecord() const { return _canRecord; }
    // Frames drawn and handed to the read-back so far.
    [[nodiscard]] std::int64_t FramesRendered() const { return _framesRendered; }
    [[nodiscard]] bool AsynchronousReadback() const { return _readback.Asynchronous(); }
    // The render target frames are drawn into (null after Dispose).
    [[nodiscard]] const std::shared_ptr<engine::RenderTexture>& FrameBuffer() const {
        return _frameBuffer;
    }

protected:
    // Registers on the current frame loop (std::logic_error when there is none). `recorder` and
    // `clock` must outlive the input or its Stop().
    RenderedFrameInput(IMediaRecorder& recorder, IClock& clock, bool asynchronousReadback);
    // Draws this frame's picture into `target` (the recorder's size).
    virtual void DrawFrame(const std::shared_ptr<engine::RenderTexture>& target) = 0;

private:
    void RecordFrame();

    IClock& _clock;
    std::shared_ptr<engine::RenderTexture> _frameBuffer;
    FrameReadback _readback;
    engine::FrameLoop* _loop = nullptr;
    engine::FrameLoop::HandlerId _handler;
    bool _canRecord = true;
    std::int64_t _framesRendered = 0;
};

// Whether the graphics device reads back without stalling (GLES 3 fences).
[[nodiscard]] bool DeviceSupportsAsyncReadback();

}  // namespace platform::detail
