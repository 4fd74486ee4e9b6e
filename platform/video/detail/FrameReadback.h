#pragma once
// Reads a rendered frame back and commits it to a recorder: asynchronously where the device
// can (the pixels arrive a frame or two later, on the main thread), else synchronously into one
// texture kept for the whole recording. Stop() drops the read-backs still on their way, so no
// frame reaches the recorder after it. What the camera and material inputs share; not part of
// the public API. Main thread.

#include "platform/video/IMediaRecorder.h"

#include <cstdint>
#include <memory>

namespace engine {
class RenderTexture;
class Texture2D;
}  // namespace engine

namespace platform::detail {

class FrameReadback {
public:
    // `recorder` must outlive this object or its Stop().
    FrameReadback(IMediaRecorder& recorder, bool asynchronous);
    ~FrameReadback();
    FrameReadback(const FrameReadback&) = delete;
    FrameReadback& operator=(const FrameReadback&) = delete;

    // Commits what `source` holds now (it must have the recorder's frame size) with `timestamp`.
    void Commit(engine::RenderTexture& source, std::int64_t timestamp);
    // No frame is committed after this, not even one whose read-back completes later.
    void Stop();
    // Frees the read-back texture.
    void Release();

    [[nodiscard]] bool Asynchronous() const { return _asynchronous; }
    [[nodiscard]] bool Recording() const { return *_recording; }

private:
    IMediaRecorder& _recorder;
    bool _asynchronous;
    // Shared with the completions of asynchronous read-backs, which may outlive this object.
    std::shared_ptr<bool> _recording;
    // The synchronous path's one texture (its CPU copy is the one pixel buffer).
    std::shared_ptr<engine::Texture2D> _readbackTexture;
};

}  // namespace platform::detail
