/*
 * Turns frames of gaze into a fill amount and reports a full indicator to its
 * PhotosphereRaycasting. Awake finds that parent and the collider, and SetCamera should come
 * before the first Fill. Each Fill must pass two angle tests before it adds to the amount. Looking
 * away does not lower the fill, so several short glances add up until a reset.
 */
#include "module/mapping/PhotosphereRaycastListener.h"

#include "engine/base/log.h"
#include "engine/base/math.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/UiImage.h"
#include "module/mapping/PhotosphereRaycasting.h"

namespace trelk {

namespace {

const engine::Logger PhotosphereRaycastListenerLog("PhotosphereRaycastListener");

// A fill this close to 1 is full: 15 steps of 1/60 s over 0.25 s sum to a hair under 1.
constexpr float FullTolerance = 1e-4f;

}  // namespace

void PhotosphereRaycastListener::Awake() {
    _photosphereRaycasting = GetGameObject().GetComponentInParent<PhotosphereRaycasting>(true);
    _boxCollider = GetGameObject().GetComponent<engine::BoxCollider>();
}

void PhotosphereRaycastListener::SetImages(engine::UiImage* fillingImage,
                                           engine::UiImage* indicatorImage,
                                           std::shared_ptr<engine::Sprite> fillComplete) {
    _fillingImage = fillingImage;
    _indicatorImage = indicatorImage;
    _fillComplete = std::move(fillComplete);
    _fillingSprite = fillingImage != nullptr ? fillingImage->GetSprite() : nullptr;
    // Pictures that arrive during a sweep show where it stands.
    if (_fillingImage) {
        _fillingImage->SetFillAmount(_fill);
        if (IsDiscovered() && _fillComplete) {
            _fillingImage->SetSprite(_fillComplete);
        }
    }
}

void PhotosphereRaycastListener::SetCamera(engine::Camera* camera) {
    _camera = camera;
}

void PhotosphereRaycastListener::OnEnable() {
    // Only the first activation needs a reset here; later ones follow an OnDisable that has
    // already done it.
    if (!_wasActivated) {
        _wasActivated = true;
        ResetFill();
    }
}

void PhotosphereRaycastListener::OnDisable() {
    ResetFill();
}

// Leaves _fillingEventTriggered alone, so a second sweep fills without announcing its start again.
void PhotosphereRaycastListener::ResetFill() {
    SetFillAmount(0.0f);
    if (_fillingImage && _fillingSprite) {
        _fillingImage->SetSprite(_fillingSprite);
    }
    SetColliderEnabled(_boxColliderEnabled);
}

void PhotosphereRaycastListener::SetColliderEnabled(bool enabled) {
    if (_boxCollider) {
        _boxCollider->SetEnabled(enabled);
    }
}

// Every change of _fill goes through here, which keeps the number and the picture in step.
void PhotosphereRaycastListener::SetFillAmount(float amount) {
    _fill = amount;
    if (_fillingImage) {
        _fillingImage->SetFillAmount(amount);
    }
}

void PhotosphereRaycastListener::Fill(float deltaTime) {
    // Completion stores exactly 1, so this test keeps a full indicator from being counted twice.
    if (_fill >= 1.0f) {
        return;
    }
    const engine::Transform& self = GetTransform();
    const float facingAngle = _photosphereRaycasting ? _photosphereRaycasting->FacingAngle : 40.0f;
    if (_camera) {
        const engine::Transform& camera = _camera->GetTransform();
        // How far the indicator lies from the centre of view: seen from the origin looking along
        // (0, 0, 1), one at (1, 0, 1) is at 45 degrees, too far for a limit of 40.
        _cameraAngle =
            engine::Vector3::Angle(self.Position() - camera.Position(), camera.Forward());
    } else {
        PhotosphereRaycastListenerLog.Error("Camera not found ");
        _cameraAngle = 0.0f;
    }
    if (_cameraAngle > facingAngle) {
        return;
    }
    // Without a camera a point straight in front of the face stands in, so this angle is 0 like
    // the one above and the indicator can still fill.
    const engine::Vector3 cameraPosition =
        _camera ? _camera->GetTransform().Position() : self.Position() - self.Forward();
    // The face looks along -Forward, so an indicator whose forward points directly away from the
    // camera measures 0 and one seen from behind 180.
    const float ownAngle =
        engine::Vector3::Angle(cameraPosition - self.Position(), -self.Forward());
    if (ownAngle > facingAngle) {
        return;
    }
    const float fillingTime = _photosphereRaycasting ? _photosphereRaycasting->FillingTime : 0.25f;
    // With frames of 0.02 s and a filling time of 0.25 s each step adds 0.08: twelve give 0.96,
    // and the thirteenth gives 1.04, which is cut to 1 below.
    SetFillAmount(_fill + deltaTime / fillingTime);
    if (!_fillingEventTriggered) {
        _fillingEventTriggered = true;
        // Raised before this indicator is counted, so the first one to be looked at sends 0.
        _onFillingStarted.Raise(_photosphereRaycasting ? _photosphereRaycasting->Discovered() : 0);
    }
    if (_fill >= 1.0f - FullTolerance) {
        SetColliderEnabled(false);
        SetFillAmount(1.0f);
        if (_fillingImage && _fillComplete) {
            _fillingImage->SetSprite(_fillComplete);
        }
        if (_photosphereRaycasting) {
            // Done last, because it raises events whose handlers should already see this indicator
            // as full and its collider off.
            _photosphereRaycasting->SetDiscovered(_photosphereRaycasting->Discovered() + 1);
        }
    }
}

}  // namespace trelk
