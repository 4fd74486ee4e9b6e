/*
 * Copies the device's camera state onto the scene camera once per session frame and keeps the
 * camera image for others to draw or read back. Pose, lens values and image are stored before
 * frameReceived is raised, so a listener such as ArCameraBackground sees the new frame.
 */
#include "platform/ar/ArCameraManager.h"

#include "engine/render/Camera.h"
#include "engine/render/Readback.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "platform/ar/IArDevice.h"

namespace platform {

void ArCameraManager::ApplyFrame(IArDevice& device) {
    _trackingState = device.CameraTrackingState();
    const Pose pose = device.CameraPose();
    GetTransform().SetLocalPositionAndRotation(pose.position, pose.rotation);
    if (engine::Handle<engine::Camera> camera = GetComponent<engine::Camera>()) {
        // The setters are called just for values that differ, so an unchanged lens leaves the
        // Camera untouched.
        if (camera->FieldOfView() != device.VerticalFieldOfView()) {
            camera->SetFieldOfView(device.VerticalFieldOfView());
        }
        if (camera->NearClipPlane() != device.NearClipPlane()) {
            camera->SetNearClipPlane(device.NearClipPlane());
        }
        if (camera->FarClipPlane() != device.FarClipPlane()) {
            camera->SetFarClipPlane(device.FarClipPlane());
        }
    }
    _image = device.CameraImage();
    frameReceived.Raise();
}

bool ArCameraManager::TryAcquireLatestCpuImage(engine::Image& image) const {
    // A null image fails both casts, so the method returns false and leaves the output as it was.
    if (auto* target = dynamic_cast<engine::RenderTexture*>(_image.get())) {
        image = engine::ReadPixels(target);
        return true;
    }
    if (auto* texture = dynamic_cast<engine::Texture2D*>(_image.get())) {
        // A texture that is not readable has its pixels downloaded instead.
        image = texture->IsReadable() ? texture->GetImage() : texture->DownloadPixels();
        return true;
    }
    return false;
}

}  // namespace platform
