/*
 * Ties recording to the frame loop: construction registers an end-of-frame handler, which draws
 * through the derived class, takes the time and hands the target to the read-back. Dispose begins
 * with Stop, and the destructor with Dispose, so an input may be dropped in any state.
 */
#include "platform/video/detail/RenderedFrameInput.h"

#include "engine/base/log.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/RenderTexture.h"

#include <stdexcept>

namespace platform::detail {

bool DeviceSupportsAsyncReadback() {
    return engine::GraphicsDevice::Get().SupportsAsyncGPUReadback();
}

RenderedFrameInput::RenderedFrameInput(IMediaRecorder& recorder, IClock& clock,
                                       bool asynchronousReadback)
    : _clock(clock), _readback(recorder, asynchronousReadback) {
    _loop = engine::FrameLoop::Current();
    if (_loop == nullptr) {
        throw std::logic_error("a video input needs a running frame loop");
    }
    _frameBuffer = std::make_shared<engine::RenderTexture>(recorder.FrameWidth(),
                                                           recorder.FrameHeight(), 24);
    // Registered last, so a constructor that throws earlier leaves no handler pointing at a dead
    // object.
    _handler = _loop->Add(engine::FramePhase::EndOfFrame, [this] { RecordFrame(); }, RecordOrder);
}

RenderedFrameInput::~RenderedFrameInput() {
    Dispose();
}

void RenderedFrameInput::Stop() {
    _canRecord = false;
    _readback.Stop();
    // The stored loop is only compared, not used, until it proves to be the current one; clearing
    // the handle below makes a second Stop skip the removal.
    if (_handler.IsValid() && engine::FrameLoop::Current() == _loop) {
        _loop->Remove(_handler);
    }
    _handler = {};
}

void RenderedFrameInput::Dispose() {
    Stop();
    _readback.Release();
    if (_frameBuffer) {
        _frameBuffer->Destroy();
        _frameBuffer.reset();
    }
}

void RenderedFrameInput::RecordFrame() {
    if (!_canRecord) {
        return;
    }
    try {
        DrawFrame(_frameBuffer);
        // Taken after drawing, so a DrawFrame that throws takes no timestamp and does not raise
        // the count.
        const std::int64_t timestamp = _clock.Timestamp();
        _readback.Commit(*_frameBuffer, timestamp);
        ++_framesRendered;
    } catch (const std::exception& error) {
        // One line, not one a frame: the input stops, the recording keeps what it has.
        engine::Log::Error("[VideoInput] Recording stopped: {}", error.what());
        Stop();
    }
}

}  // namespace platform::detail
