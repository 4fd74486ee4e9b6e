#pragma once
// The AR session's objects as every AR scene has them:
//   "AR Session"         ArSession
//   "AR Session Origin"  ArSessionOrigin, ArPlaneManager, ArPointCloudManager, ArRaycastManager,
//                        ArAnchorManager
//     "AR Camera"        Camera (tagged "MainCamera"), ArCameraManager, ArCameraBackground,
//                        ArOcclusionManager
// built in the active scene, followed by the installed extensions. Main thread.

#include "engine/scene/Handle.h"

#include <functional>
#include <string>

namespace engine {
class Camera;
class GameObject;
}  // namespace engine

namespace platform {

class ArSession;
class ArSessionOrigin;

struct ArSessionObjects {
    engine::Handle<ArSession> session;
    engine::Handle<ArSessionOrigin> origin;
    engine::Handle<engine::Camera> camera;
};

ArSessionObjects CreateArSessionObjects();

// Platform components that join every set of session objects beside the framework's own (a
// cloud anchor client on the origin, as a phone's AR extensions put theirs), installed by the
// entry point that owns what they stand for, process-wide like ArSession's default device. Each
// runs once the objects above exist, in the order their keys were first installed.
using ArSessionObjectsExtension = std::function<void(const ArSessionObjects&)>;
// Installs (or replaces) the extension under `key`; an empty function removes it.
void SetArSessionObjectsExtension(const std::string& key, ArSessionObjectsExtension extension);

namespace ArObjectNames {
inline constexpr const char* Session = "AR Session";
inline constexpr const char* Origin = "AR Session Origin";
inline constexpr const char* Camera = "AR Camera";
}  // namespace ArObjectNames

}  // namespace platform
