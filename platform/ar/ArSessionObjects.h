#pragma once
// The AR session's objects as every AR scene has them:
//   "AR Session"         ArSession
//   "AR Session Origin"  ArSessionOrigin, ArPlaneManager, ArPointCloudManager, ArRaycastManager,
//                        ArAnchorManager
//     "AR Camera"        Camera (tagged "MainCamera"), ArCameraManager, ArCameraBackground,
//                        ArOcclusionManager
// built in the active scene. Main thread.

#include "engine/scene/Handle.h"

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

namespace ArObjectNames {
inline constexpr const char* Session = "AR Session";
inline constexpr const char* Origin = "AR Session Origin";
inline constexpr const char* Camera = "AR Camera";
}  // namespace ArObjectNames

}  // namespace platform
