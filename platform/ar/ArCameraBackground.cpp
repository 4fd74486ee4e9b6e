/*
 * Feeds the camera manager's image into a material drawn by the engine's CameraBackground. Awake
 * makes the material and must run before OnEnable, which installs it and subscribes Refresh to
 * frameReceived; OnDisable undoes both.
 */
#include "platform/ar/ArCameraBackground.h"

#include "engine/render/CameraBackground.h"
#include "engine/render/Material.h"
#include "engine/scene/GameObject.h"
#include "platform/ar/ArCameraManager.h"

namespace platform {

ArCameraBackground::~ArCameraBackground() = default;

void ArCameraBackground::Awake() {
    _material = engine::Material::Create("Camera/Background");
    _material->SetName("AR Camera Background");
}

void ArCameraBackground::OnEnable() {
    engine::Handle<engine::CameraBackground> background = GetComponent<engine::CameraBackground>();
    if (!background) {
        background = GetGameObject().AddComponent<engine::CameraBackground>();
    }
    background->SetMaterial(_material);
    // The manager is looked up here once for the subscription, so one added later is picked up at
    // the next enable.
    if (engine::Handle<ArCameraManager> camera = GetComponent<ArCameraManager>()) {
        _listener = camera->frameReceived.Subscribe([this] { Refresh(); });
    }
    // Shows an image the manager already holds instead of waiting for the next frame.
    Refresh();
}

void ArCameraBackground::OnDisable() {
    _listener.Release();
    if (engine::Handle<engine::CameraBackground> background =
            GetComponent<engine::CameraBackground>()) {
        // A material that other code has set in the meantime is left alone.
        if (background->GetMaterial() == _material) {
            background->SetMaterial(nullptr);
        }
    }
}

void ArCameraBackground::Refresh() {
    engine::Handle<ArCameraManager> camera = GetComponent<ArCameraManager>();
    std::shared_ptr<engine::Texture> image = camera ? camera->CameraImage() : nullptr;
    // Also clears the texture when the manager or its image is gone.
    if (_material->MainTexture() != image) {
        _material->SetMainTexture(image);
    }
}

}  // namespace platform
