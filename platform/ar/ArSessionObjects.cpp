/*
 * Builds the standard AR object hierarchy in code and then runs the installed extensions on it.
 * Extensions sit in a process-wide list of key and function pairs, which keeps the order of
 * installation, so whatever is installed before a build takes part in it.
 */
#include "platform/ar/ArSessionObjects.h"

#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "platform/ar/ArAnchorManager.h"
#include "platform/ar/ArCameraBackground.h"
#include "platform/ar/ArCameraManager.h"
#include "platform/ar/ArOcclusionManager.h"
#include "platform/ar/ArPlaneManager.h"
#include "platform/ar/ArPointCloudManager.h"
#include "platform/ar/ArRaycastManager.h"
#include "platform/ar/ArSession.h"
#include "platform/ar/ArSessionOrigin.h"

#include <utility>
#include <vector>

namespace platform {

namespace {

// A local static is constructed on first use, so an extension can be installed even during static
// initialisation elsewhere.
std::vector<std::pair<std::string, ArSessionObjectsExtension>>& Extensions() {
    static std::vector<std::pair<std::string, ArSessionObjectsExtension>> extensions;
    return extensions;
}

}  // namespace

// Keys are unique, because a known key is replaced in place and keeps its position. With A and B
// installed, replacing A leaves A, B; removing A and installing it again gives B, A. Removing an
// unknown key does nothing.
void SetArSessionObjectsExtension(const std::string& key, ArSessionObjectsExtension extension) {
    auto& extensions = Extensions();
    for (auto it = extensions.begin(); it != extensions.end(); ++it) {
        if (it->first == key) {
            if (extension) {
                it->second = std::move(extension);
            } else {
                extensions.erase(it);
            }
            return;
        }
    }
    if (extension) {
        extensions.emplace_back(key, std::move(extension));
    }
}

ArSessionObjects CreateArSessionObjects() {
    ArSessionObjects objects;
    engine::Handle<engine::GameObject> session = engine::GameObject::Create(ArObjectNames::Session);
    objects.session = session->AddComponent<ArSession>();

    engine::Handle<engine::GameObject> origin = engine::GameObject::Create(ArObjectNames::Origin);
    objects.origin = origin->AddComponent<ArSessionOrigin>();
    origin->AddComponent<ArPlaneManager>();
    origin->AddComponent<ArPointCloudManager>();
    origin->AddComponent<ArRaycastManager>();
    origin->AddComponent<ArAnchorManager>();

    // Created under the origin, so the camera's local pose is its pose in session space.
    engine::Handle<engine::GameObject> camera =
        engine::GameObject::Create(ArObjectNames::Camera, *origin);
    camera->SetTag("MainCamera");
    objects.camera = camera->AddComponent<engine::Camera>();
    camera->AddComponent<ArCameraManager>();
    camera->AddComponent<ArCameraBackground>();
    camera->AddComponent<ArOcclusionManager>();
    // The session reaches the camera's managers through the origin, and screen raycasts take their
    // camera from it, so this link must be set before either can work.
    objects.origin->SetCamera(objects.camera.Get());
    // A copy: an extension may install or remove others.
    const auto extensions = Extensions();
    // Runs last, so an extension finds all three handles set. One installed during this loop first
    // runs at the next build.
    for (const auto& [key, extend] : extensions) {
        extend(objects);
    }
    return objects;
}

}  // namespace platform
