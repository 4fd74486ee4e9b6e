#pragma once
// The photosphere sweep: a set of gaze indicators placed between the camera and the trelk's
// content and turned to the camera, which the user looks at in turn (PhotosphereRaycasting does
// the looking). Setup shows it and places it; DisableSystem hides it, and the next Setup starts
// a clean sweep.
//
// A component on the root of the mapping-system template, which is created hidden once per
// creation scene (PhotosphereInstaller) and bound as the scene's IMappingSystem. Main thread.

#include "engine/base/Event.h"
#include "engine/base/math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "module/mapping/IMappingSystem.h"

namespace engine {
class Camera;
class Transform;
}  // namespace engine

namespace trelk {

class PhotosphereRaycasting;

class Photosphere final : public engine::Component, public IMappingSystem {
public:
    // Raised after every placement (the guide line builds its curve on it).
    [[nodiscard]] engine::EventView<>& OnCanvasPlaced() { return _onCanvasPlaced; }

    // Template data.
    void SetPlacement(float percentageBetweenCanvasAndCamera, float minDistanceFromCameraInMeters,
                      float maxDistanceFromCameraInMeters);

    void Setup(engine::Camera* mainCamera, float raycastDelay,
               engine::Vector3 targetContentPosition) override;
    void DisableSystem() override;

    [[nodiscard]] PhotosphereRaycasting* Raycasting() const;
    [[nodiscard]] engine::Camera* GetCamera() const { return _camera.Get(); }
    // The camera's world position at the latest placement.
    [[nodiscard]] engine::Vector3 CameraPosition() const { return _cameraPosition; }

protected:
    void Awake() override;

private:
    void Place(engine::Vector3 target);

    engine::Event<> _onCanvasPlaced;
    float _percentageBetweenCanvasAndCamera = 0.75f;
    float _minDistanceFromCameraInMeters = 0.25f;
    float _maxDistanceFromCameraInMeters = 5.0f;
    engine::Handle<engine::Camera> _camera;
    mutable engine::Handle<PhotosphereRaycasting> _photosphereRaycasting;
    engine::Vector3 _cameraPosition;
};

}  // namespace trelk
