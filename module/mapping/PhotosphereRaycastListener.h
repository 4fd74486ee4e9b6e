#pragma once
// One gaze indicator of the photosphere. Looked at squarely (the camera within FacingAngle of
// pointing at it, and its face within FacingAngle of turned to the camera) it fills in FillingTime
// seconds; full, it switches its collider off, shows the fill-complete picture and counts as
// discovered. It announces its first fill once in its life (OnFillingStarted, with the number
// discovered at that moment), which the guided sequence uses to stop the side animations.
//
// A component on the indicator's object, with a box collider on the photosphere layer, below the
// PhotosphereRaycasting it reports to. Activation and deactivation of the system reset the fill
// and the collider to the template's start (`_boxColliderEnabled`). The pictures are optional
// template data. Main thread.

#include "engine/base/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

#include <memory>

namespace engine {
class BoxCollider;
class Camera;
class Sprite;
class UiImage;
}  // namespace engine

namespace trelk {

class PhotosphereRaycasting;

class PhotosphereRaycastListener final : public engine::Component {
public:
    // Raised once: the first time the indicator fills.
    [[nodiscard]] engine::EventView<int>& OnFillingStarted() { return _onFillingStarted; }

    // Template data.
    void SetBoxColliderEnabledAtStart(bool enabled) { _boxColliderEnabled = enabled; }
    [[nodiscard]] bool BoxColliderEnabledAtStart() const { return _boxColliderEnabled; }
    // The filling image shows the fill amount; the picture it has now is the one a reset puts
    // back, and `fillComplete` replaces it once full. Images given mid-sweep show where it stands.
    void SetImages(engine::UiImage* fillingImage, engine::UiImage* indicatorImage,
                   std::shared_ptr<engine::Sprite> fillComplete);

    void SetCamera(engine::Camera* camera);
    // One frame of gaze lasting `deltaTime` seconds.
    void Fill(float deltaTime);

    // 0..1.
    [[nodiscard]] float FillAmount() const { return _fill; }
    [[nodiscard]] bool IsDiscovered() const { return _fill >= 1.0f; }
    // Degrees, of the latest fill step that measured it.
    [[nodiscard]] float CameraAngle() const { return _cameraAngle; }
    [[nodiscard]] engine::BoxCollider* BoxCollider() const { return _boxCollider.Get(); }
    void SetColliderEnabled(bool enabled);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void ResetFill();
    void SetFillAmount(float amount);

    engine::Event<int> _onFillingStarted;
    engine::Handle<engine::BoxCollider> _boxCollider;
    engine::Handle<PhotosphereRaycasting> _photosphereRaycasting;
    engine::Handle<engine::UiImage> _fillingImage;
    engine::Handle<engine::UiImage> _indicatorImage;
    std::shared_ptr<engine::Sprite> _fillComplete;
    std::shared_ptr<engine::Sprite> _fillingSprite;
    engine::Handle<engine::Camera> _camera;
    bool _boxColliderEnabled = false;
    float _cameraAngle = 0.0f;
    float _fill = 0.0f;
    bool _fillingEventTriggered = false;
    bool _wasActivated = false;
};

}  // namespace trelk
