#pragma once
// Records a material drawn over the whole frame: in AR the camera-background material, so the
// recording holds the raw camera feed without any AR content. At the end of every frame, while
// CanRecord(), the material is drawn into the input's frame buffer (a render target of the
// recorder's size with a 24-bit depth buffer) and the pixels go to the recorder with a
// timestamp from the clock taken at that moment: through an asynchronous read-back where the
// device has one (committed when it completes, and only if the input still records), else read
// at once into one read-back texture kept for the whole recording.
//
// Stop() ends the recording at once, dropping read-backs still on their way; Dispose() (or the
// destructor) also frees the frame buffer and the read-back texture. Main thread; needs a
// running frame loop and the graphics device.

#include "platform/video/IClock.h"
#include "platform/video/IMediaRecorder.h"
#include "platform/video/detail/RenderedFrameInput.h"

#include <memory>

namespace engine {
class Material;
}

namespace platform {

class MaterialTextureRenderInput final : public detail::RenderedFrameInput {
public:
    // `recorder` and `clock` must outlive the input or its Stop(). `material` is kept alive;
    // its "_MainTex" is what it shows (for the camera background, the camera image).
    MaterialTextureRenderInput(IMediaRecorder& recorder, IClock& clock,
                               std::shared_ptr<engine::Material> material);
    // `asynchronousReadback` false forces the synchronous path (devices without fences, tests).
    MaterialTextureRenderInput(IMediaRecorder& recorder, IClock& clock,
                               std::shared_ptr<engine::Material> material,
                               bool asynchronousReadback);

    [[nodiscard]] const std::shared_ptr<engine::Material>& CaptureMaterial() const {
        return _material;
    }

private:
    void DrawFrame(const std::shared_ptr<engine::RenderTexture>& target) override;

    std::shared_ptr<engine::Material> _material;
};

}  // namespace platform
