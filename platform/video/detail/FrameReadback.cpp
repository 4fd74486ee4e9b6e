#include "platform/video/detail/FrameReadback.h"

#include "engine/render/Readback.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"

#include <span>
#include <stdexcept>

namespace platform::detail {

FrameReadback::FrameReadback(IMediaRecorder& recorder, bool asynchronous)
    : _recorder(recorder),
      _asynchronous(asynchronous),
      _recording(std::make_shared<bool>(true)) {
}

FrameReadback::~FrameReadback() {
    Stop();
    Release();
}

void FrameReadback::Commit(engine::RenderTexture& source, std::int64_t timestamp) {
    if (!*_recording) {
        return;
    }
    if (source.Width() != _recorder.FrameWidth() || source.Height() != _recorder.FrameHeight()) {
        throw std::invalid_argument("FrameReadback: the source is not of the recorder's size");
    }
    if (_asynchronous) {
        // The completion holds the flag, not this object: it may run after we are gone.
        IMediaRecorder* recorder = &_recorder;
        // The pixels are committed straight from the read-back buffer: the recorder copies them
        // into its queue, and nothing else needs them.
        (void)engine::AsyncGPUReadback::RequestPixels(
            &source, [recorder, recording = _recording, timestamp](
                         std::span<const std::uint8_t> pixels, int, int) {
                if (*recording) {
                    recorder->CommitFrame(pixels, timestamp);
                }
            });
        return;
    }
    if (!_readbackTexture) {
        _readbackTexture = std::make_shared<engine::Texture2D>(source.Width(), source.Height(),
                                                               engine::TextureFormat::RGBA32);
    }
    engine::RenderTexture* previous = engine::RenderTexture::Active();
    engine::RenderTexture::SetActive(&source);
    _readbackTexture->ReadPixels({0, 0, source.Width(), source.Height()}, 0, 0);
    engine::RenderTexture::SetActive(previous);
    _recorder.CommitFrame(_readbackTexture->GetImage().Pixels(), timestamp);
}

void FrameReadback::Stop() {
    // Completions still on their way find the flag down and drop their pixels.
    *_recording = false;
}

void FrameReadback::Release() {
    if (_readbackTexture) {
        _readbackTexture->Destroy();
        _readbackTexture.reset();
    }
}

}  // namespace platform::detail
