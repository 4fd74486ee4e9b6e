#pragma once
// The gesture layer's rays from the scene's main camera (Camera::Main(), looked up at each ray,
// so the AR camera of whichever scene is loaded): what the composition gives the layer. Empty
// while there is no main camera.

#include "engine/input/GestureLayer.h"

namespace engine {

[[nodiscard]] GestureLayer::RaySource MainCameraRays();

}  // namespace engine
