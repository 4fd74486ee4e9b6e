/*
 * Turns screen points into rays through the main camera; the returned function captures nothing,
 * so it holds no pointer to a camera.
 */
#include "engine/render/GestureCamera.h"

#include "engine/render/Camera.h"

namespace engine {

GestureLayer::RaySource MainCameraRays() {
    return [](Vector2 screenPoint) -> std::optional<Ray> {
        const Camera* camera = Camera::Main();
        if (camera == nullptr) {
            return std::nullopt;
        }
        return camera->ScreenPointToRay({screenPoint.x, screenPoint.y, 0.0f});
    };
}

}  // namespace engine
