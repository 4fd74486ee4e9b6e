#pragma once
// The AR scene's camera service: the main camera (and its transform) as found when the scene's
// services are initialised, rays from it against the creation surface, and switches for the
// layers it draws. One per AR scene; the scene's context owns it. It holds weak handles only, so
// a camera destroyed with its scene reads as absent rather than dangling.
//
// Without a main camera (a scene built without one) every ray query reports no hit and the layer
// switches do nothing; initialisation logs it once.

#include "engine/di/Lifecycle.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Transform.h"
#include "module/ar/HitData.h"

#include <string_view>

namespace trelk {

class CameraManager final : public engine::IInitializable, public engine::IDisposable {
public:
    // The layer of the creation surface: what content-placement and drag rays hit.
    static constexpr std::string_view CreationZoneLayerName = "CreationZone";
    // Where the module names it among the engine's layers: the first one the engine leaves free
    // for a project's own.
    static constexpr int CreationZoneLayerIndex = 8;
    // Metres along the camera's forward axis.
    static constexpr float ContentPlacementDistance = 200.0f;

    // Names the module's layers in the engine (process-wide, idempotent). Another name already on
    // the index is a wiring fault: std::logic_error. Main thread.
    static void RegisterLayers();

    CameraManager();

    void Initialize() override;
    void Dispose() override;

    // Null when the scene had no main camera at initialisation, or it has been destroyed since.
    [[nodiscard]] engine::Camera* MainCamera() const { return _mainCamera.Get(); }
    [[nodiscard]] engine::Transform* MainCameraTransform() const {
        return _mainCameraTransform.Get();
    }

    // Only the "CreationZone" layer.
    [[nodiscard]] int CreationZoneLayerMask() const;
    // Its layer index, for GetRaycastHit.
    [[nodiscard]] int CreationZoneLayer() const;

    // A ray from the main camera through the screen point (pixels, origin bottom-left; z is not
    // used) against the one layer `layer` (0..31, std::out_of_range otherwise), up to
    // `maxDistance` metres. `hit` is written only on a hit.
    bool GetRaycastHit(engine::Vector3 screenPoint, int layer, engine::RaycastHit& hit,
                       float maxDistance) const;
    // A ray from the camera's position along its forward axis, ContentPlacementDistance long,
    // against the creation zone. On a hit: the hit point, the rotation of the object hit and the
    // camera's up vector as the normal; otherwise false and HitData::Identity().
    bool GetContentPlacementHitData(HitData& hitData) const;

    // Set, clear or flip bit `layer` (0..31, std::out_of_range otherwise) of the main camera's
    // culling mask.
    void ShowCameraLayer(int layer);
    void HideCameraLayer(int layer);
    void ToggleCameraLayer(int layer);

private:
    engine::Handle<engine::Camera> _mainCamera;
    engine::Handle<engine::Transform> _mainCameraTransform;
};

}  // namespace trelk
