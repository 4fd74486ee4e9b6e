#pragma once
// The photosphere sweep as the views that drive it know it: shown around the trelk's content and
// started with a delay before the gaze tests begin, then switched off. The creation scene binds
// its Photosphere under this interface. Main thread only.

#include "engine/base/math.h"

namespace engine {
class Camera;
}

namespace trelk {

class IMappingSystem {
public:
    virtual ~IMappingSystem() = default;

    // Shows the sweep between `mainCamera` and `targetContentPosition` (world space), turned to
    // the camera; gaze tests begin `raycastDelay` seconds of game time later. Called again while
    // shown, it places the sweep anew and restarts the delay without forgetting what was found.
    virtual void Setup(engine::Camera* mainCamera, float raycastDelay,
                       engine::Vector3 targetContentPosition) = 0;
    // Hides the sweep; the next Setup starts a clean one.
    virtual void DisableSystem() = 0;
};

}  // namespace trelk
