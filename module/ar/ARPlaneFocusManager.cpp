/*
 * Each frame's hit test and the recolouring both go through ArSessionHelper; the borrowed hit list
 * is read and dropped within one tick, so nothing is kept between frames.
 */
#include "module/ar/ARPlaneFocusManager.h"

#include "module/ar/ArSessionHelper.h"
#include "platform/ar/ArPlane.h"

namespace trelk {

void ARPlaneFocusManager::Tick() {
    const std::vector<platform::ArRaycastHit>* hits = nullptr;
    if (!_arSessionHelper.IsUserLookingAtPlane(hits, platform::TrackableType::PlaneWithinPolygon)) {
        _arSessionHelper.UpdateFocusedPlaneState(nullptr);
        return;
    }
    platform::ArPlane* plane = hits->front().trackable.As<platform::ArPlane>().Get();
    if (plane == nullptr) {
        return;
    }
    _arSessionHelper.UpdateFocusedPlaneState(plane);
}

}  // namespace trelk
