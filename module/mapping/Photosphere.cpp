/*
 * Shows, places and hides the sweep. Setup activates the object, settles on a camera, positions
 * and scales the root, starts the delayed gaze tests and raises the placement event last, so its
 * subscribers see the final transform. The camera and the raycasting component are remembered
 * between calls.
 */
#include "module/mapping/Photosphere.h"

#include "engine/base/log.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "module/mapping/PhotosphereRaycasting.h"

#include <algorithm>

namespace trelk {

namespace {

const engine::Logger PhotosphereLog("Photosphere");

}  // namespace

void Photosphere::SetPlacement(float percentageBetweenCanvasAndCamera,
                               float minDistanceFromCameraInMeters,
                               float maxDistanceFromCameraInMeters) {
    _percentageBetweenCanvasAndCamera = percentageBetweenCanvasAndCamera;
    _minDistanceFromCameraInMeters = minDistanceFromCameraInMeters;
    _maxDistanceFromCameraInMeters = maxDistanceFromCameraInMeters;
}

void Photosphere::Awake() {
    // The template is created hidden, so this runs at the first Setup's activation.
    if (!_camera) {
        // A fallback for a Setup without a camera; one passed to Setup replaces it afterwards.
        _camera = engine::Camera::Main();
    }
    (void)Raycasting();
}

PhotosphereRaycasting* Photosphere::Raycasting() const {
    if (!_photosphereRaycasting) {
        // Looked up on demand and cached, so a caller need not wait for Awake. A search that finds
        // nothing is repeated at the next call.
        _photosphereRaycasting = GetGameObject().GetComponent<PhotosphereRaycasting>();
    }
    return _photosphereRaycasting.Get();
}

void Photosphere::Setup(engine::Camera* mainCamera, float raycastDelay,
                        engine::Vector3 targetContentPosition) {
    // Activation must come first: on the first call it runs Awake, which may supply the main
    // camera, and it lets the guide line subscribe in OnEnable before the event below is raised.
    GetGameObject().SetActive(true);
    if (mainCamera != nullptr) {
        _camera = mainCamera;
    }
    if (!_camera) {
        PhotosphereLog.Error("Setup without a camera: the sweep stays hidden");
        GetGameObject().SetActive(false);
        return;
    }
    Place(targetContentPosition);
    if (PhotosphereRaycasting* raycasting = Raycasting()) {
        raycasting->SetupRaycasting(_camera.Get(), raycastDelay);
    }
    _onCanvasPlaced.Raise();
}

void Photosphere::Place(engine::Vector3 target) {
    const engine::Transform& camera = _camera->GetTransform();
    _cameraPosition = camera.Position();
    engine::Transform& self = GetTransform();
    // A fraction of 0 would be the camera and 1 the target: with the target 4 m away, 0.75 puts
    // the root 3 m from the camera. The rotation copies the camera's own forward and up rather
    // than aiming at the target.
    self.SetPositionAndRotation(
        _cameraPosition + (target - _cameraPosition) * _percentageBetweenCanvasAndCamera,
        engine::Quaternion::LookRotation(camera.Forward(), camera.Up()));
    // Uses the full distance to the target, not the shortened one. With the default limits 4 m
    // gives scale 4, 0.1 m gives 0.25 and 9 m gives 5. The minimum must not exceed the maximum, or
    // std::clamp is undefined.
    const float scale = std::clamp(engine::Vector3::Distance(target, _cameraPosition),
                                   _minDistanceFromCameraInMeters, _maxDistanceFromCameraInMeters);
    self.SetLocalScale({scale, scale, scale});
}

void Photosphere::DisableSystem() {
    GetGameObject().SetActive(false);
}

}  // namespace trelk
