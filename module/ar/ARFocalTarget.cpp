/*
 * Keeps one focal state and derives from it which of the two visuals is active. The visuals arrive
 * through SetVisuals, from a caller or from the catalogue requests made in Inject, and may come
 * before or after Start; both paths therefore try to attach the searching visual to the camera.
 * Once Start has run and SetFocalState has left Initializing, Update switches between Finding and
 * Found by hit test until LockInPlace stops it.
 */
#include "module/ar/ARFocalTarget.h"

#include "engine/assets/AssetCatalog.h"
#include "engine/base/Screen.h"
#include "engine/di/Resolver.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/tween/TweenManager.h"
#include "module/ar/ArSessionHelper.h"

namespace trelk {

void ARFocalTarget::Inject(engine::Resolver& resolver) {
    _arSessionHelper = resolver.TryResolve<ArSessionHelper>();
    // One visual already set is enough to skip loading, so a caller's own visuals must be set
    // before this runs. The session helper is resolved above, so hit tests work in that case too.
    if (_findingState || _foundState) {
        return;
    }
    engine::AssetCatalog* catalog = resolver.TryResolve<engine::AssetCatalog>();
    if (catalog == nullptr) {
        return;
    }
    // The requests may complete after the reticle is destroyed, so the callbacks hold a handle
    // they can test instead of this.
    engine::Handle<ARFocalTarget> self = this;
    // Builds the callback for one visual. Each callback passes on the other visual as it is by
    // then, so the order of completion does not matter: if the found one comes first, the calls
    // are (null, found) and then (finding, found).
    auto place = [self](bool finding) {
        return [self, finding](
                   const engine::AssetOperation<engine::Handle<engine::GameObject>>& operation) {
            if (!operation.Succeeded()) {
                return;
            }
            // Nobody is left to take the new object, so it is destroyed here.
            if (!self) {
                engine::Object::Destroy(operation.Result());
                return;
            }
            if (finding) {
                self->SetVisuals(operation.Result().Get(), self->_foundState.Get());
            } else {
                self->SetVisuals(self->_findingState.Get(), operation.Result().Get());
            }
        };
    };
    catalog->Instantiate(FindingVisualKey, engine::InstantiateParameters::Under(GetTransform()))
        .Completed(place(true));
    catalog->Instantiate(FoundVisualKey, engine::InstantiateParameters::Under(GetTransform()))
        .Completed(place(false));
}

void ARFocalTarget::SetVisuals(engine::GameObject* findingState, engine::GameObject* foundState) {
    _findingState = findingState;
    _foundState = foundState;
    // Before Start the camera is not known yet; Start then does the attaching.
    if (_trackingInitialized) {
        AttachFindingState();
    }
    // A visual that arrives late takes on the current state at once, so a searching visual loaded
    // during Found is hidden.
    ShowStates();
}

void ARFocalTarget::Start() {
    _mainCamera = engine::Camera::Main();
    // Half of each side in pixels: a 1080 by 2400 screen gives (540, 1200, 0.5) with the default
    // distance.
    _screenCenter = {static_cast<float>(engine::Screen::Width()) * 0.5f,
                     static_cast<float>(engine::Screen::Height()) * 0.5f, _findingStateDist};
    _screenTargetPosition = _screenCenter;
    _trackingInitialized = true;
    AttachFindingState();
}

void ARFocalTarget::AttachFindingState() {
    engine::GameObject* finding = _findingState.Get();
    engine::Camera* camera = _mainCamera.Get();
    // Start and SetVisuals both call this, and whichever comes second finds both objects present.
    // Without a main camera the visual keeps its parent.
    if (finding == nullptr || camera == nullptr) {
        return;
    }
    // One unit in front of the camera, turned with it.
    finding->GetTransform().SetParent(&camera->GetTransform(), false);
    // The distance is the 1 given here; _findingStateDist only goes into the z of the screen
    // centre.
    finding->GetTransform().SetLocalPositionAndRotation({0, 0, 1}, engine::Quaternion::Identity());
}

void ARFocalTarget::OnDestroy() {
    // The searching visual lives under the camera, outside the reticle's own tree.
    if (engine::GameObject* finding = _findingState.Get();
        finding != nullptr && !finding->GetTransform().IsChildOf(GetTransform())) {
        // A visual still under the reticle is left out, since it goes with the reticle's tree.
        engine::Object::Destroy(finding);
    }
}

void ARFocalTarget::SetFocalState(FocalTargetState state) {
    _focalState = state;
    ShowStates();
}

// In Initializing both visuals are inactive. Either may still be missing, so each is checked
// separately.
void ARFocalTarget::ShowStates() {
    const bool found =
        _focalState == FocalTargetState::Found || _focalState == FocalTargetState::FoundAndLocked;
    if (engine::GameObject* object = _foundState.Get()) {
        object->SetActive(found);
    }
    if (engine::GameObject* object = _findingState.Get()) {
        object->SetActive(_focalState == FocalTargetState::Finding);
    }
}

// In Initializing this returns the searching visual although ShowStates keeps it inactive.
engine::GameObject* ARFocalTarget::CurrentActiveStateObject() const {
    const bool found =
        _focalState == FocalTargetState::Found || _focalState == FocalTargetState::FoundAndLocked;
    return found ? _foundState.Get() : _findingState.Get();
}

void ARFocalTarget::LockInPlace() {
    // The state is set directly, not through SetFocalState, so that the visual is moved before
    // ShowStates shows it. The move is needed because Update applies a hit's position only on its
    // next run.
    _focalState = FocalTargetState::FoundAndLocked;
    if (engine::GameObject* object = _foundState.Get()) {
        object->GetTransform().SetPosition(_foundStateTargetPosition);
    }
    ShowStates();
}

void ARFocalTarget::SetLockedStateVisibility(bool show) {
    if (_focalState != FocalTargetState::FoundAndLocked) {
        return;
    }
    if (engine::GameObject* object = _foundState.Get()) {
        // Changes the object but not the state, so the next ShowStates call shows the visual
        // again.
        object->SetActive(show);
    }
}

void ARFocalTarget::UpdateScreenTargetPosition(engine::Vector3 target, float duration) {
    engine::TweenManager* tweens = engine::TweenManager::Current();
    if (tweens == nullptr || duration <= 0.0f) {
        _screenTargetPosition = target;
        return;
    }
    // An earlier tween on this field would go on writing to it. The field's address is the target
    // that identifies it, the same one given to SetTarget below.
    tweens->KillTweens(&_screenTargetPosition);
    // The getter and setter use the handle unchecked and rely on the link condition, which turns
    // false once the reticle is gone.
    engine::Handle<ARFocalTarget> self = this;
    tweens
        ->To<engine::Vector3>(
            [self] { return self->_screenTargetPosition; },
            [self](engine::Vector3 value) { self->_screenTargetPosition = value; }, target,
            duration)
        ->SetTarget(&_screenTargetPosition)
        .SetLink([self] { return static_cast<bool>(self); });
}

void ARFocalTarget::Update() {
    if (!_trackingInitialized || _focalState == FocalTargetState::Initializing ||
        _focalState == FocalTargetState::FoundAndLocked) {
        return;
    }
    // Applies the hit stored by the previous run, while rotation is set in the same run: with hits
    // A then B, the second run shows A's position with B's rotation.
    if (_focalState == FocalTargetState::Found) {
        if (engine::GameObject* object = _foundState.Get()) {
            object->GetTransform().SetPosition(_foundStateTargetPosition);
        }
    }
    platform::ArRaycastHit hit;
    if (_arSessionHelper != nullptr &&
        _arSessionHelper->IsUserLookingAtPlane(hit, _trackingTypes)) {
        // The visuals are switched on a change of state only, not on every frame with a hit.
        if (_focalState != FocalTargetState::Found) {
            SetFocalState(FocalTargetState::Found);
        }
        _foundStateTargetPosition = hit.pose.position;
        if (engine::GameObject* object = _foundState.Get()) {
            object->GetTransform().SetRotation(hit.pose.rotation);
        }
    } else if (_focalState != FocalTargetState::Finding) {
        SetFocalState(FocalTargetState::Finding);
    }
}

}  // namespace trelk
