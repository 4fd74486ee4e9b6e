/*
 * Puts the session's managers behind calls that tolerate a missing one. Hit tests start from the
 * centre stored by Initialize and write into one shared list. Planes are handled on two levels:
 * the manager, which governs detection and the template for new planes, and the planes already
 * tracked, which are coloured, faded or switched one by one. Delayed work checks a liveness flag
 * that Dispose clears.
 */
#include "module/ar/ArSessionHelper.h"

#include "engine/base/Screen.h"
#include "engine/base/log.h"
#include "engine/scene/GameObject.h"
#include "engine/tween/TweenManager.h"
#include "module/ar/ARPlaneColorHandler.h"
#include "module/ar/ARPlaneMeshFader.h"
#include "platform/ar/ArAnchor.h"
#include "platform/ar/ArAnchorManager.h"
#include "platform/ar/ArPlane.h"
#include "platform/ar/ArPlaneManager.h"
#include "platform/ar/ArPointCloud.h"
#include "platform/ar/ArPointCloudManager.h"
#include "platform/ar/ArSession.h"

namespace trelk {

namespace {
const engine::Logger ArSessionHelperLog("ArSessionHelper");
}

ArSessionHelper::ArSessionHelper(platform::ArPointCloudManager* arPointCloudManager,
                                 platform::ArPlaneManager* arPlaneManager,
                                 platform::ArRaycastManager* arRaycastManager,
                                 platform::ArAnchorManager* arAnchorManager,
                                 platform::ArSession* arSession)
    : _arPointCloudManager(arPointCloudManager),
      _arPlaneManager(arPlaneManager),
      _arRaycastManager(arRaycastManager),
      _arAnchorManager(arAnchorManager),
      _arSession(arSession) {
}

ArSessionHelper::~ArSessionHelper() = default;

std::vector<platform::ArRaycastHit>& ArSessionHelper::HitResults() {
    static std::vector<platform::ArRaycastHit> hits;
    return hits;
}

void ArSessionHelper::Initialize() {
    // A 1080 by 2400 screen gives (540, 1200). The hit tests use this stored value and do not read
    // the size again, so Initialize must run before the first of them.
    _screenCenter = {static_cast<float>(engine::Screen::Width()) * 0.5f,
                     static_cast<float>(engine::Screen::Height()) * 0.5f};
}

// Writes through the shared flag instead of dropping it, so a waiting sequence sees false even
// while this object still exists.
void ArSessionHelper::Dispose() {
    *_alive = false;
}

void ArSessionHelper::ResetSession() {
    ArSessionHelperLog.Debug("ResetSession");
    if (_arSession != nullptr) {
        _arSession->Reset();
    }
}

void ArSessionHelper::EnableARPointCloud(bool enable) {
    if (_arPointCloudManager == nullptr) {
        return;
    }
    _arPointCloudManager->SetEnabled(enable);
    for (platform::ArPointCloud* cloud : _arPointCloudManager->Trackables()) {
        cloud->GetGameObject().SetActive(enable);
    }
}

void ArSessionHelper::ToggleARPointCloud() {
    if (_arPointCloudManager != nullptr) {
        EnableARPointCloud(!_arPointCloudManager->Enabled());
    }
}

void ArSessionHelper::EnableARPlanes(bool enablePlaneManager, bool alsoTogglePlanes) {
    if (_arPlaneManager == nullptr) {
        return;
    }
    _arPlaneManager->SetEnabled(enablePlaneManager);
    // With alsoTogglePlanes false the planes found so far keep their active state, so detection
    // can stop while they stay on screen.
    if (alsoTogglePlanes) {
        for (platform::ArPlane* plane : _arPlaneManager->Trackables()) {
            plane->GetGameObject().SetActive(enablePlaneManager);
        }
    }
}

void ArSessionHelper::ToggleARPlanes() {
    if (_arPlaneManager != nullptr) {
        EnableARPlanes(!_arPlaneManager->Enabled(), true);
    }
}

void ArSessionHelper::FadeOutActivePlanes(float duration) {
    if (_arPlaneManager != nullptr) {
        for (platform::ArPlane* plane : _arPlaneManager->Trackables()) {
            if (engine::Handle<ARPlaneMeshFader> fader = plane->GetComponent<ARPlaneMeshFader>()) {
                fader->FadeOutPlane(duration);
            }
        }
    }
    engine::TweenManager* tweens = engine::TweenManager::Current();
    if (tweens == nullptr) {
        ArSessionHelperLog.Warning(
            "FadeOutActivePlanes: no tween manager, planes are switched off at once");
        EnableARPlanes(false, true);
        return;
    }
    // Weak, so a pending sequence does not keep the flag alive. Both tests are needed before the
    // captured this is used: lock fails once the helper is destroyed, and a false flag means it
    // was disposed but still exists.
    std::weak_ptr<bool> alive = _alive;
    auto sequence = tweens->CreateSequence();
    sequence->InsertCallback(duration, [this, alive] {
        if (auto flag = alive.lock(); flag && *flag) {
            EnableARPlanes(false, true);
        }
    });
    // Lets the sequence end early by the same test instead of waiting for a callback that would do
    // nothing.
    sequence->SetLink([alive] {
        auto flag = alive.lock();
        return flag && *flag;
    });
}

void ArSessionHelper::TogglePlaneRendering(bool state) {
    if (_arPlaneManager == nullptr) {
        return;
    }
    if (!state) {
        // A second "off" finds no template on the manager and keeps the cached one.
        if (_arPlaneManager->PlanePrefab()) {
            _cachedPlaneTemplate = _arPlaneManager->PlanePrefab();
        }
        _arPlaneManager->SetPlanePrefab(nullptr);
        return;
    }
    // A template set on the manager in the meantime wins, and the cached one stays held. Passing
    // true without an earlier false finds no cache and changes nothing.
    if (_cachedPlaneTemplate && !_arPlaneManager->PlanePrefab()) {
        _arPlaneManager->SetPlanePrefab(std::move(_cachedPlaneTemplate));
        _cachedPlaneTemplate = nullptr;
    }
}

platform::ArPlane* ArSessionHelper::GetPlaneById(platform::TrackableId id) const {
    return _arPlaneManager != nullptr ? _arPlaneManager->GetPlane(id) : nullptr;
}

void ArSessionHelper::UpdateFocusedPlaneState(platform::ArPlane* focusedPlane) {
    if (_arPlaneManager == nullptr) {
        return;
    }
    for (platform::ArPlane* plane : _arPlaneManager->Trackables()) {
        if (engine::Handle<ARPlaneColorHandler> color =
                plane->GetComponent<ARPlaneColorHandler>()) {
            // A null focus fails this test for each plane, which clears the highlight.
            if (focusedPlane != nullptr && focusedPlane == plane) {
                color->SetSelected();
            } else {
                color->SetDefault();
            }
        }
    }
}

bool ArSessionHelper::IsUserLookingAtPlane(platform::ArRaycastHit& hit,
                                           platform::TrackableType trackableTypes) {
    const bool found = IsUserLookingAtPlane(trackableTypes);
    // Copies the hit out, so it outlasts the next test; emptiness is checked because front() on an
    // empty vector is undefined.
    hit = HitResults().empty() ? platform::ArRaycastHit::Zero() : HitResults().front();
    return found;
}

bool ArSessionHelper::IsUserLookingAtPlane(const std::vector<platform::ArRaycastHit>*& hits,
                                           platform::TrackableType trackableTypes) {
    const bool found = IsUserLookingAtPlane(trackableTypes);
    // Set on failure too, so the caller's pointer is not null afterwards, though the list behind
    // it changes with the next test.
    hits = &HitResults();
    return found;
}

bool ArSessionHelper::IsUserLookingAtPlane(platform::TrackableType trackableTypes) {
    if (_arRaycastManager == nullptr) {
        // Drops the hits of an earlier test, which the overloads above would otherwise hand out as
        // current.
        HitResults().clear();
        return false;
    }
    return _arRaycastManager->Raycast(_screenCenter, HitResults(), trackableTypes);
}

platform::ArAnchor* ArSessionHelper::AddAnchor(engine::GameObject& object) {
    // Goes straight to the object and, unlike AttachAnchor, does not ask for an anchor manager.
    return object.AddComponent<platform::ArAnchor>().Get();
}

platform::ArAnchor* ArSessionHelper::AttachAnchor(platform::ArPlane& plane,
                                                  const platform::Pose& pose) {
    if (_arAnchorManager == nullptr) {
        return nullptr;
    }
    return _arAnchorManager->AttachAnchor(plane, {pose.position, pose.rotation});
}

}  // namespace trelk
