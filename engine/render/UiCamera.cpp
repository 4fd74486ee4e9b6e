/*
 * Answers canvas queries by forwarding them to a camera held through a weak handle. Each query
 * looks the camera up again; when it is gone the result is an empty optional, or 0 from
 * SortDistance.
 */
#include "engine/render/UiCamera.h"

#include "engine/render/Camera.h"
#include "engine/scene/Transform.h"

namespace engine {

CameraUiAdapter::CameraUiAdapter(Camera& camera) : _camera(&camera) {
}

Camera* CameraUiAdapter::GetCamera() const {
    return _camera.Get();
}

std::optional<Ray> CameraUiAdapter::ScreenPointToRay(Vector2 screenPoint) const {
    const Camera* camera = _camera.Get();
    if (camera == nullptr) {
        return std::nullopt;
    }
    return camera->ScreenPointToRay(Vector3(screenPoint.x, screenPoint.y, 0.0f));
}

std::optional<Vector2> CameraUiAdapter::WorldToScreenPoint(Vector3 worldPoint) const {
    const Camera* camera = _camera.Get();
    if (camera == nullptr) {
        return std::nullopt;
    }
    const Vector3 screen = camera->WorldToScreenPoint(worldPoint);
    // Points level with the camera or behind it have no meaningful screen position, so they give
    // no result.
    if (screen.z <= 0.0f) {
        return std::nullopt;
    }
    return screen.XY();
}

std::optional<UiCameraPlane> CameraUiAdapter::PlaneAt(float distance) const {
    const Camera* camera = _camera.Get();
    if (camera == nullptr) {
        return std::nullopt;
    }
    const auto width = static_cast<float>(camera->PixelWidth());
    const auto height = static_cast<float>(camera->PixelHeight());
    UiCameraPlane plane;
    plane.pixels = {width, height};
    plane.center = camera->ScreenToWorldPoint({width * 0.5f, height * 0.5f, distance});
    // World length of one pixel at this distance, measured between two points one pixel apart. If
    // they lie 0.01 units apart, 100 pixels span 1 unit.
    const Vector3 nextPixel =
        camera->ScreenToWorldPoint({width * 0.5f + 1.0f, height * 0.5f, distance});
    plane.pixelSize = (nextPixel - plane.center).Magnitude();
    plane.rotation = camera->GetTransform().Rotation();
    return plane;
}

float CameraUiAdapter::SortDistance(Vector3 worldPoint) const {
    const Camera* camera = _camera.Get();
    if (camera == nullptr) {
        return 0.0f;
    }
    // As the render pipeline measures transparent draws.
    const Transform& t = camera->GetTransform();
    const Vector3 offset = worldPoint - t.Position();
    // Squared distance sorts like distance without a square root. For offset (3, 0, 4) and forward
    // (0, 0, 1), orthographic gives 4 and perspective 25, so compare values from the same camera
    // only.
    return camera->Orthographic() ? Vector3::Dot(offset, t.Forward()) : offset.SqrMagnitude();
}

std::shared_ptr<const IUiCamera> UiCameraFor(Camera& camera) {
    return std::make_shared<CameraUiAdapter>(camera);
}

}  // namespace engine
