/*
 * Drives the AR device once per frame and passes its results to the managers found on the active
 * origin and its camera. Enabling a session registers a frame handler and puts the session last in
 * a shared list, whose last entry is the active one; disabling undoes both. Within a frame,
 * requests go to the device first, then the device advances, then the managers read it, and the
 * session's own state is published last.
 */
#include "platform/ar/ArSession.h"

#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "platform/ar/ArAnchorManager.h"
#include "platform/ar/ArCameraManager.h"
#include "platform/ar/ArOcclusionManager.h"
#include "platform/ar/ArPlaneManager.h"
#include "platform/ar/ArPointCloudManager.h"
#include "platform/ar/ArSessionOrigin.h"
#include "platform/ar/IArDevice.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

const engine::Logger ArSessionLog("ArSession");

IArDevice* s_defaultDevice = nullptr;
// In order of enabling. With A then B enabled, B is active; once B is disabled, A is active again.
// The pointers are not owned, so a session has to leave the list before it dies.
std::vector<ArSession*> s_enabledSessions;

// The managers of the active origin and its camera; any may be missing.
struct Managers {
    ArSessionOrigin* origin = nullptr;
    ArPlaneManager* planes = nullptr;
    ArPointCloudManager* points = nullptr;
    ArAnchorManager* anchors = nullptr;
    ArCameraManager* camera = nullptr;
    ArOcclusionManager* occlusion = nullptr;
};

// Looked up anew for each frame and reset, so a changed origin, camera or component is picked up
// without registration. Without an active origin every pointer stays null, and without a camera
// the last two do.
Managers FindManagers() {
    Managers managers;
    managers.origin = ArSessionOrigin::Active();
    if (managers.origin == nullptr) {
        return managers;
    }
    engine::GameObject& object = managers.origin->GetGameObject();
    managers.planes = object.GetComponent<ArPlaneManager>().Get();
    managers.points = object.GetComponent<ArPointCloudManager>().Get();
    managers.anchors = object.GetComponent<ArAnchorManager>().Get();
    if (engine::Camera* camera = managers.origin->Camera()) {
        managers.camera = camera->GetComponent<ArCameraManager>().Get();
        managers.occlusion = camera->GetComponent<ArOcclusionManager>().Get();
    }
    return managers;
}

}  // namespace

// Does nothing when OnDisable has already taken the session off the list.
ArSession::~ArSession() {
    std::erase(s_enabledSessions, this);
}

void ArSession::SetDefaultDevice(IArDevice* device) {
    s_defaultDevice = device;
}

IArDevice* ArSession::DefaultDevice() {
    return s_defaultDevice;
}

ArSession* ArSession::Active() {
    return s_enabledSessions.empty() ? nullptr : s_enabledSessions.back();
}

// Resolved on each call, so a new default device takes effect at once for sessions that have none
// of their own.
IArDevice* ArSession::Device() const {
    return _device != nullptr ? _device : s_defaultDevice;
}

void ArSession::OnEnable() {
    s_enabledSessions.push_back(this);
    // Remembered so that OnDisable removes the handler from the same loop it was added to.
    _loop = &GetGameObject().GetWorld().GetFrameLoop();
    _handler = _loop->Add(
        engine::FramePhase::Update, [this] { RunFrame(engine::Time::DeltaTime()); }, FrameOrder);
}

// The handler captures this session, so it must be gone before the session is. The state falls
// back to None, and listeners hear of it only if it was something else.
void ArSession::OnDisable() {
    std::erase(s_enabledSessions, this);
    if (_loop != nullptr && _handler.IsValid()) {
        _loop->Remove(_handler);
    }
    _handler = {};
    _loop = nullptr;
    if (_state != ArSessionState::None) {
        _state = ArSessionState::None;
        stateChanged.Raise(_state);
    }
}

// Resets the device first, then empties the plane, point and anchor managers, whose objects belong
// to the old session space. The new state is published at once, without waiting for the next
// frame. With no device, nothing changes except for a logged warning.
void ArSession::Reset() {
    IArDevice* device = Device();
    if (device == nullptr) {
        ArSessionLog.Warning("Reset without a device");
        return;
    }
    device->Reset();
    const Managers managers = FindManagers();
    if (managers.planes != nullptr) {
        managers.planes->DropAll();
    }
    if (managers.points != nullptr) {
        managers.points->DropAll();
    }
    if (managers.anchors != nullptr) {
        managers.anchors->DropAll();
    }
    const ArSessionState state = device->SessionState();
    if (state != _state) {
        // Stored before raising, so a listener that asks for State() sees the new value.
        _state = state;
        stateChanged.Raise(_state);
    }
}

void ArSession::RunFrame(float deltaSeconds) {
    IArDevice* device = Device();
    if (device == nullptr) {
        // The device can be taken away while the session is enabled; the change to None is then
        // raised once, not every frame.
        if (_state != ArSessionState::None) {
            _state = ArSessionState::None;
            stateChanged.Raise(_state);
        }
        return;
    }
    const Managers managers = FindManagers();
    // These requests have to come before Update, which is when the device applies them. A manager
    // that exists but is inactive or disabled counts as not asking.
    device->SetPlaneDetectionEnabled(managers.planes != nullptr &&
                                     managers.planes->IsActiveAndEnabled());
    device->SetFeaturePointsEnabled(managers.points != nullptr &&
                                    managers.points->IsActiveAndEnabled());
    // With no occlusion manager the default request goes out, which has every mode Disabled, so an
    // earlier request does not linger.
    device->RequestOcclusion(managers.occlusion != nullptr ? managers.occlusion->Requests()
                                                           : ArOcclusionRequest{});
    device->Update(deltaSeconds);

    // From here on the managers read the frame that Update just produced. Each is optional, and a
    // missing one is skipped.
    if (managers.camera != nullptr) {
        managers.camera->ApplyFrame(*device);
    }
    if (managers.origin != nullptr) {
        if (managers.planes != nullptr) {
            managers.planes->ApplyFrame(*device, *managers.origin);
        }
        if (managers.points != nullptr) {
            managers.points->ApplyFrame(*device, *managers.origin);
        }
        if (managers.anchors != nullptr) {
            managers.anchors->ApplyFrame(*device, *managers.origin);
        }
    }
    if (managers.occlusion != nullptr) {
        managers.occlusion->ApplyFrame(*device);
    }
    const ArSessionState state = device->SessionState();
    // Comes after the managers, so listeners to the state change find them already updated for
    // this frame.
    if (state != _state) {
        _state = state;
        stateChanged.Raise(_state);
    }
}

}  // namespace platform
