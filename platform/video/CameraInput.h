#pragma once
// Records what cameras render: at the end of every frame each camera (lowest depth first) draws
// again into the input's frame buffer, a render target of the recorder's size, instead of its
// own target, and the pixels go to the recorder with a timestamp from the clock, read back as
// MaterialTextureRenderInput does. Only what the cameras draw is recorded: screen-space UI drawn
// after them is not. A camera destroyed while recording is skipped.
//
// Stop() ends the recording at once, dropping read-backs still on their way; Dispose() (or the
// destructor) also frees the frame buffer and the read-back texture. Main thread; needs a
// running frame loop, the graphics device and a render pipeline.

#include "engine/scene/Handle.h"
#include "platform/video/IClock.h"
#include "platform/video/IMediaRecorder.h"
#include "platform/video/detail/RenderedFrameInput.h"

#include <vector>

namespace engine {
class Camera;
}

namespace platform {

class CameraInput final : public detail::RenderedFrameInput {
public:
    // `recorder` and `clock` must outlive the input or its Stop(). Null cameras are an error
    // (std::invalid_argument), as is an empty list.
    CameraInput(IMediaRecorder& recorder, IClock& clock, const std::vector<engine::Camera*>& cameras);
    CameraInput(IMediaRecorder& recorder, IClock& clock, const std::vector<engine::Camera*>& cameras,
                bool asynchronousReadback);

private:
    void DrawFrame(const std::shared_ptr<engine::RenderTexture>& target) override;

    std::vector<engine::Handle<engine::Camera>> _cameras;
};

}  // namespace platform
