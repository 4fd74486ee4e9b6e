#pragma once
// The reticle: a searching visual that floats in front of the camera while no surface is under
// the screen centre, and a found visual that sits on the surface hit there. Every frame (once
// started, unless initialising or locked) it hit-tests the screen centre with its tracking types;
// after the session anchor is made it is locked in place. The two visuals are objects of the
// asset pack, instantiated under the reticle when the scene's context wires it (or given with
// SetVisuals); the searching one is then moved under the camera. Creation and prototype scenes.

#include "engine/base/math.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "platform/ar/ArTypes.h"

#include <string>

namespace engine {
class Camera;
class GameObject;
}  // namespace engine

namespace trelk {

class ArSessionHelper;

enum class FocalTargetState { Initializing = 0, Finding = 1, Found = 2, FoundAndLocked = 3 };

class ARFocalTarget final : public engine::Component, public engine::IInjectable {
public:
    static constexpr float DefaultFindingStateDist = 0.5f;
    // Catalogue keys of the two visuals.
    static constexpr const char* FindingVisualKey = "ARFocalTargetFinding";
    static constexpr const char* FoundVisualKey = "ARFocalTargetFound";

    ARFocalTarget() = default;

    // ArSessionHelper (the reticle does nothing without it) and, when the visuals are not set,
    // the asset catalogue to make them from.
    void Inject(engine::Resolver& resolver) override;
    void SetVisuals(engine::GameObject* findingState, engine::GameObject* foundState);

    [[nodiscard]] FocalTargetState FocalState() const { return _focalState; }
    // Shows the found visual exactly in Found and FoundAndLocked, the searching one exactly in
    // Finding.
    void SetFocalState(FocalTargetState state);
    [[nodiscard]] platform::TrackableType TrackingTypes() const { return _trackingTypes; }
    void SetTrackingTypes(platform::TrackableType types) { _trackingTypes = types; }
    [[nodiscard]] float FindingStateDist() const { return _findingStateDist; }
    // Pixels, z = FindingStateDist.
    [[nodiscard]] engine::Vector3 ScreenCenter() const { return _screenCenter; }
    void SetScreenCenter(engine::Vector3 center) { _screenCenter = center; }
    [[nodiscard]] engine::Vector3 ScreenTargetPosition() const { return _screenTargetPosition; }
    // World position of the last hit.
    [[nodiscard]] engine::Vector3 FoundStateTargetPosition() const {
        return _foundStateTargetPosition;
    }

    // The found visual in Found and FoundAndLocked, else the searching one; null while the
    // visuals are not there yet.
    [[nodiscard]] engine::GameObject* CurrentActiveStateObject() const;
    [[nodiscard]] engine::GameObject* FindingState() const { return _findingState.Get(); }
    [[nodiscard]] engine::GameObject* FoundState() const { return _foundState.Get(); }

    // FoundAndLocked, with the found visual shown at the last hit.
    void LockInPlace();
    // Only while FoundAndLocked.
    void SetLockedStateVisibility(bool show);
    // Tweens the screen target (which no hit test reads) to `target` over `duration` seconds.
    void UpdateScreenTargetPosition(engine::Vector3 target, float duration);

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void AttachFindingState();
    void ShowStates();

    engine::Handle<engine::GameObject> _findingState;
    engine::Handle<engine::GameObject> _foundState;
    float _findingStateDist = DefaultFindingStateDist;
    platform::TrackableType _trackingTypes =
        platform::TrackableType::PlaneWithinPolygon | platform::TrackableType::FeaturePoint;
    FocalTargetState _focalState = FocalTargetState::Initializing;
    ArSessionHelper* _arSessionHelper = nullptr;
    bool _trackingInitialized = false;
    engine::Handle<engine::Camera> _mainCamera;
    engine::Vector3 _foundStateTargetPosition;
    engine::Vector3 _screenTargetPosition;
    engine::Vector3 _screenCenter;
};

}  // namespace trelk
