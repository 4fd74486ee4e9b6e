#pragma once
// The photosphere's gaze logic: every frame while testing is on, a ray from the camera along its
// forward axis against the photosphere layer finds the indicator looked at, which then fills;
// each filled indicator raises the discovered count, and the last one completes the sweep
// (PhotosphereCompletedSignal, once, and testing stops).
//
// A component on the root of the mapping-system template, beside Photosphere. The indicators
// (`_raycastListeners`) and the layer are template data. Activating the object starts a clean
// count; Setup gives the camera and delays the first test. The class-wide notifications are
// shared by every instance: subscribers release their Connections themselves, and destroying an
// instance ends every OnIndicatorDiscovered subscription. Main thread.

#include "engine/async/Cancellation.h"
#include "engine/async/Task.h"
#include "engine/base/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

#include <memory>
#include <vector>

namespace engine {
class Camera;
class Collider;
class SignalBus;
class Transform;
}  // namespace engine

namespace trelk {

class PhotosphereRaycastListener;

class PhotosphereRaycasting final : public engine::Component {
public:
    ~PhotosphereRaycasting() override;

    // (discovered so far, number of indicators), after every discovery.
    [[nodiscard]] static engine::EventView<int, int>& OnIndicatorDiscovered();
    // Once per sweep, when the last indicator is discovered.
    [[nodiscard]] static engine::EventView<>& OnPhotosphereCompleted();

    // Seconds an indicator must be looked at to fill.
    float FillingTime = 0.25f;  // NOLINT(readability-identifier-naming)
    // Degrees: the largest angle of both facing tests.
    float FacingAngle = 40.0f;  // NOLINT(readability-identifier-naming)

    // Template data: the layer mask of the indicators' colliders, and the indicators in sequence
    // order (first, right, left).
    void SetPhotosphereLayer(int layerMask) { _photosphereLayer = layerMask; }
    void SetRaycastListeners(std::vector<engine::Handle<PhotosphereRaycastListener>> listeners);
    // Where the completion and discovery signals go (the scene's bus); none: only the class-wide
    // notifications are raised.
    void SetSignalBus(engine::SignalBus* signalBus) { _signalBus = signalBus; }

    // Stores the camera, hands it to every indicator, turns testing off and turns it on again
    // `raycastDelay` seconds of game time later (a pending delay of an earlier setup is dropped).
    void SetupRaycasting(engine::Camera* camera, float raycastDelay);

    [[nodiscard]] int Discovered() const { return _indicatorsDiscovered; }
    // Stores the count and announces it; the count reaching the number of indicators completes.
    void SetDiscovered(int value);
    [[nodiscard]] int VisualIndicatorsCount() const {
        return static_cast<int>(_raycastListeners.size());
    }
    [[nodiscard]] bool DoRaycast() const { return _doRaycast; }
    // The indicator looked at in the latest test; null for none.
    [[nodiscard]] PhotosphereRaycastListener* CurrentListener() const {
        return _photosphereListener.Get();
    }
    [[nodiscard]] const std::vector<engine::Handle<PhotosphereRaycastListener>>& Listeners() const {
        return _raycastListeners;
    }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

private:
    void StartDelay(float seconds);
    static engine::Task<void> EnableAfter(engine::Handle<PhotosphereRaycasting> self, float seconds,
                                          engine::CancellationToken token);

    int _photosphereLayer = 0;
    std::vector<engine::Handle<PhotosphereRaycastListener>> _raycastListeners;
    engine::Handle<engine::Camera> _camera;
    engine::Handle<engine::Transform> _cameraTransform;
    bool _doRaycast = false;
    int _indicatorsDiscovered = 0;
    // The collider of the latest hit that changed the indicator looked at.
    engine::Handle<engine::Collider> _lastRaycastHit;
    engine::Handle<PhotosphereRaycastListener> _photosphereListener;
    engine::SignalBus* _signalBus = nullptr;
    std::shared_ptr<engine::CancellationTokenSource> _delay;
};

}  // namespace trelk
