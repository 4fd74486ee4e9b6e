/*
 * Looks up the main camera once at initialisation and answers ray queries and layer switches from
 * weak handles to it. Each use fetches the camera through its handle again and gives up quietly
 * when it is gone. Layer numbers pass through one range check that turns them into mask bits,
 * while the creation zone is found by its registered name.
 */
#include "module/core/CameraManager.h"

#include "engine/base/log.h"
#include "engine/physics/LayerMask.h"
#include "engine/scene/GameObject.h"

#include <stdexcept>
#include <string>

namespace trelk {

namespace {

const engine::Logger CameraManagerLog("CameraManager");

// Turns a layer index into its mask bit: 3 gives 8. The shift is unsigned because layer 31 needs
// the top bit. `operation` only names the caller in the exception.
unsigned LayerBit(int layer, const char* operation) {
    if (layer < 0 || layer >= engine::Layers::Count) {
        throw std::out_of_range(std::string("CameraManager::") + operation + ": layer " +
                                std::to_string(layer) + " is not in 0..31");
    }
    return 1u << layer;
}

}  // namespace

void CameraManager::RegisterLayers() {
    const std::string current = engine::LayerMask::LayerToName(CreationZoneLayerIndex);
    // Finding its own name already there ends the call, which lets each constructor repeat the
    // registration.
    if (current == CreationZoneLayerName) {
        return;
    }
    if (!current.empty()) {
        throw std::logic_error("CameraManager: layer " + std::to_string(CreationZoneLayerIndex) +
                               " is already named '" + current + "', not '" +
                               std::string(CreationZoneLayerName) + "'");
    }
    engine::Layers::SetName(CreationZoneLayerIndex, std::string(CreationZoneLayerName));
}

CameraManager::CameraManager() {
    // A camera service bound without the module's app-wide wiring (a test scene) still finds its
    // layer.
    RegisterLayers();
}

void CameraManager::Initialize() {
    engine::Camera* camera = engine::Camera::Main();
    if (camera == nullptr) {
        CameraManagerLog.Warning(
            "No main camera in the scene: rays hit nothing and layer switches are ignored");
        return;
    }
    // Both handles are taken from the same camera, and a main camera that appears later is not
    // picked up unless this runs again.
    _mainCamera = camera;
    _mainCameraTransform = &camera->GetTransform();
}

void CameraManager::Dispose() {
    _mainCamera = nullptr;
    _mainCameraTransform = nullptr;
}

int CameraManager::CreationZoneLayerMask() const {
    // A bit mask, not an index: with the name on layer 8 it is 1 << 8 = 256. GetRaycastHit needs
    // the index from CreationZoneLayer instead.
    return engine::LayerMask::GetMask(CreationZoneLayerName);
}

int CameraManager::CreationZoneLayer() const {
    return engine::LayerMask::NameToLayer(CreationZoneLayerName);
}

bool CameraManager::GetRaycastHit(engine::Vector3 screenPoint, int layer, engine::RaycastHit& hit,
                                  float maxDistance) const {
    // Checked before the camera, so a bad layer throws even in a scene without one.
    const int mask = static_cast<int>(LayerBit(layer, "GetRaycastHit"));
    const engine::Camera* camera = _mainCamera.Get();
    if (camera == nullptr) {
        return false;
    }
    const engine::Ray ray = camera->ScreenPointToRay({screenPoint.x, screenPoint.y, 0.0f});
    return engine::Physics::Raycast(ray, maxDistance, mask, hit);
}

bool CameraManager::GetContentPlacementHitData(HitData& hitData) const {
    // Reset first, so a failed query cannot leave the result of an earlier one in the caller's
    // data.
    hitData = HitData::Identity();
    const engine::Transform* cameraTransform = _mainCameraTransform.Get();
    if (cameraTransform == nullptr) {
        return false;
    }
    const engine::Ray ray(cameraTransform->Position(), cameraTransform->Forward());
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(ray, ContentPlacementDistance, CreationZoneLayerMask(), hit)) {
        return false;
    }
    hitData.Position = hit.point;
    hitData.Rotation = hit.transform->Rotation();
    // The camera's up, not the surface's: placed content stands upright to the viewer.
    hitData.Normal = cameraTransform->Up();
    return true;
}

void CameraManager::ShowCameraLayer(int layer) {
    const unsigned bit = LayerBit(layer, "ShowCameraLayer");
    // The layer is validated even when no camera is left to change. Setting a bit that is already
    // set changes nothing.
    if (engine::Camera* camera = _mainCamera.Get()) {
        camera->SetCullingMask(
            static_cast<int>(static_cast<unsigned>(camera->CullingMask()) | bit));
    }
}

void CameraManager::HideCameraLayer(int layer) {
    const unsigned bit = LayerBit(layer, "HideCameraLayer");
    if (engine::Camera* camera = _mainCamera.Get()) {
        // Clears just this bit: mask 0x107 with layer 8 becomes 0x007.
        camera->SetCullingMask(
            static_cast<int>(static_cast<unsigned>(camera->CullingMask()) & ~bit));
    }
}

void CameraManager::ToggleCameraLayer(int layer) {
    const unsigned bit = LayerBit(layer, "ToggleCameraLayer");
    if (engine::Camera* camera = _mainCamera.Get()) {
        // Flips the bit whatever its state, so two calls restore the mask: 0x007 with layer 8
        // gives 0x107, then 0x007 again.
        camera->SetCullingMask(
            static_cast<int>(static_cast<unsigned>(camera->CullingMask()) ^ bit));
    }
}

}  // namespace trelk
