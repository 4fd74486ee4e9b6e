#pragma once
// The AR camera: put beside the scene's Camera under the session origin. Each session frame it
// moves the camera object to the device's camera pose, gives the Camera the device's field of
// view and clip planes (so content lines up with the camera image) and keeps the frame's camera
// image. Main thread only.

#include "engine/image/Image.h"
#include "engine/scene/Component.h"
#include "engine/ui/UiEvent.h"
#include "platform/ar/ArTypes.h"

#include <memory>

namespace engine {
class Texture;
}

namespace platform {

class IArDevice;

class ArCameraManager final : public engine::Component {
public:
    ArCameraManager() = default;

    [[nodiscard]] TrackingState GetTrackingState() const { return _trackingState; }
    // The camera image of the last frame (the real scene, without virtual content); null before
    // the first frame.
    [[nodiscard]] const std::shared_ptr<engine::Texture>& CameraImage() const { return _image; }
    // The camera image read back to the CPU (rows bottom-up, RGBA8); false without an image.
    bool TryAcquireLatestCpuImage(engine::Image& image) const;

    // Raised after each session frame was applied.
    engine::UiEvent<> frameReceived;

    void ApplyFrame(IArDevice& device);

private:
    TrackingState _trackingState = TrackingState::None;
    std::shared_ptr<engine::Texture> _image;
};

}  // namespace platform
