/*
 * Draws a set of cameras into the one frame buffer that RenderedFrameInput passes to DrawFrame.
 * The constructors keep the cameras as handles rather than raw pointers, and DrawFrame resolves
 * them afresh on each call, so a camera gone by then is left out.
 */
#include "platform/video/CameraInput.h"

#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

CameraInput::CameraInput(IMediaRecorder& recorder, IClock& clock,
                         const std::vector<engine::Camera*>& cameras)
    : CameraInput(recorder, clock, cameras, detail::DeviceSupportsAsyncReadback()) {
}

CameraInput::CameraInput(IMediaRecorder& recorder, IClock& clock,
                         const std::vector<engine::Camera*>& cameras, bool asynchronousReadback)
    : RenderedFrameInput(recorder, clock, asynchronousReadback) {
    if (cameras.empty()) {
        throw std::invalid_argument("CameraInput needs at least one camera");
    }
    for (engine::Camera* camera : cameras) {
        if (camera == nullptr) {
            throw std::invalid_argument("CameraInput was given a null camera");
        }
        _cameras.emplace_back(camera);
    }
}

void CameraInput::DrawFrame(const std::shared_ptr<engine::RenderTexture>& target) {
    std::vector<engine::Camera*> live;
    for (const auto& handle : _cameras) {
        if (engine::Camera* camera = handle.Get()) {
            live.push_back(camera);
        }
    }
    // Stable, so cameras of equal depth keep their order in the list: depths 1, 0, 1 draw as
    // second, first, third.
    std::stable_sort(
        live.begin(), live.end(),
        [](const engine::Camera* a, const engine::Camera* b) { return a->Depth() < b->Depth(); });
    // The frame buffer is shared with the cameras only while they draw into it.
    for (engine::Camera* camera : live) {
        // Holding the camera's own target here keeps it alive while the shared buffer takes its
        // place.
        std::shared_ptr<engine::RenderTexture> own = camera->TargetTexture();
        camera->SetTargetTexture(target);
        camera->Render();
        camera->SetTargetTexture(std::move(own));
    }
}

}  // namespace platform
