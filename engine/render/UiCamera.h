#pragma once
// A Camera as the camera of camera-space and world-space canvases: pointer rays for their hit
// tests, and the plane a camera-space canvas lies on. The adapter holds the camera weakly; once
// the camera is destroyed its answers are empty (nothing on those canvases takes hits, and a
// camera-space canvas falls back to the screen).

#include "engine/scene/Handle.h"
#include "engine/ui/Canvas.h"

#include <memory>

namespace engine {

class Camera;

class CameraUiAdapter final : public IUiCamera {
public:
    explicit CameraUiAdapter(Camera& camera);

    // Null once the camera is gone.
    [[nodiscard]] Camera* GetCamera() const;

    [[nodiscard]] std::optional<Ray> ScreenPointToRay(Vector2 screenPoint) const override;
    [[nodiscard]] std::optional<Vector2> WorldToScreenPoint(Vector3 worldPoint) const override;
    [[nodiscard]] std::optional<UiCameraPlane> PlaneAt(float distance) const override;
    [[nodiscard]] float SortDistance(Vector3 worldPoint) const override;

private:
    Handle<Camera> _camera;
};

// For Canvas::SetWorldCamera.
[[nodiscard]] std::shared_ptr<const IUiCamera> UiCameraFor(Camera& camera);

}  // namespace engine
