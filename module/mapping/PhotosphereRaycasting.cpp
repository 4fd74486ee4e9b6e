/*
 * Casts a ray along the camera's view each frame and hands the frame's time to the indicator it
 * hits. A full indicator calls back into SetDiscovered, which announces progress and ends the
 * sweep at the last one. _doRaycast gates all this: SetupRaycasting closes it, the delay opens it
 * and completion closes it again. OnEnable opens it too, so a setup must follow activation for its
 * delay to hold the ray back.
 */
#include "module/mapping/PhotosphereRaycasting.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/di/SignalBus.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "module/core/TrelkSignals.h"
#include "module/mapping/PhotosphereRaycastListener.h"

namespace trelk {

namespace {

const engine::Logger PhotosphereRaycastingLog("PhotosphereRaycasting");

// Static, so subscribers are shared by all instances, and built on first use, so a subscriber need
// not wait for an instance to exist.
engine::Event<int, int>& IndicatorDiscoveredEvent() {
    static engine::Event<int, int> event;
    return event;
}

engine::Event<>& PhotosphereCompletedEvent() {
    static engine::Event<> event;
    return event;
}

}  // namespace

PhotosphereRaycasting::~PhotosphereRaycasting() {
    if (_delay) {
        _delay->Cancel();
    }
}

engine::EventView<int, int>& PhotosphereRaycasting::OnIndicatorDiscovered() {
    return IndicatorDiscoveredEvent();
}

engine::EventView<>& PhotosphereRaycasting::OnPhotosphereCompleted() {
    return PhotosphereCompletedEvent();
}

void PhotosphereRaycasting::SetRaycastListeners(
    std::vector<engine::Handle<PhotosphereRaycastListener>> listeners) {
    _raycastListeners = std::move(listeners);
}

void PhotosphereRaycasting::OnEnable() {
    // A clean sweep: activation is the system's reset point.
    _doRaycast = true;
    _indicatorsDiscovered = 0;
    // Forgetting the last hit forces a fresh lookup, even when the new sweep starts on the same
    // collider.
    _lastRaycastHit = {};
    _photosphereListener = {};
}

void PhotosphereRaycasting::OnDisable() {
    // Otherwise a delay begun before deactivation could run out later and open the gate in the
    // middle of another setup's wait.
    if (_delay) {
        _delay->Cancel();
        _delay.reset();
    }
}

void PhotosphereRaycasting::OnDestroy() {
    IndicatorDiscoveredEvent().DisconnectAll();
}

void PhotosphereRaycasting::SetupRaycasting(engine::Camera* camera, float raycastDelay) {
    _camera = camera;
    // A null camera clears the transform as well, and Update then stays idle.
    _cameraTransform = camera != nullptr ? &camera->GetTransform() : nullptr;
    for (const auto& listener : _raycastListeners) {
        if (listener) {
            listener->SetCamera(camera);
        }
    }
    _doRaycast = false;
    StartDelay(raycastDelay);
}

// A repeated setup starts the wait over: with 2 s asked for at 0 s and again at 1.5 s, the ray
// begins at 3.5 s, not at 2 s.
void PhotosphereRaycasting::StartDelay(float seconds) {
    if (_delay) {
        _delay->Cancel();
    }
    _delay = std::make_shared<engine::CancellationTokenSource>();
    engine::Forget(EnableAfter(this, seconds, _delay->Token()), "PhotosphereRaycasting");
}

engine::Task<void> PhotosphereRaycasting::EnableAfter(engine::Handle<PhotosphereRaycasting> self,
                                                      float seconds,
                                                      engine::CancellationToken token) {
    co_await engine::Delay(seconds, token);
    // Gone, or replaced by a later setup (whose cancellation ends the wait above).
    if (self) {
        self->_doRaycast = true;
    }
}

void PhotosphereRaycasting::Update() {
    if (!_doRaycast || !_camera || !_cameraTransform) {
        return;
    }
    const engine::Ray ray{_cameraTransform->Position(), _cameraTransform->Forward()};
    engine::RaycastHit hit;
    // The mask limits hits to the indicators' layer. A miss keeps the last collider and listener,
    // so a gaze that returns to the same indicator needs no new lookup.
    if (!engine::Physics::Raycast(ray, engine::Mathf::Infinity, _photosphereLayer, hit)) {
        return;
    }
    // The component is looked up only when the collider changes. A collider without a listener is
    // remembered too, with an empty handle, so nothing fills and the search is not repeated each
    // frame.
    if (hit.collider != _lastRaycastHit.Get()) {
        _photosphereListener =
            hit.collider != nullptr
                ? hit.collider->GetGameObject().GetComponent<PhotosphereRaycastListener>()
                : nullptr;
        _lastRaycastHit = hit.collider;
    }
    if (_photosphereListener) {
        // This call can reach SetDiscovered and so end the sweep before Update returns.
        _photosphereListener->Fill(engine::Time::DeltaTime());
    }
}

// Progress is announced before completion. With a total of 3, the values 1 and 2 only report
// themselves, while 3 reports itself, then raises completion and stops the ray.
void PhotosphereRaycasting::SetDiscovered(int value) {
    _indicatorsDiscovered = value;
    const int total = VisualIndicatorsCount();
    IndicatorDiscoveredEvent().Raise(value, total);
    // Without a signal bus the static events still go out; only the signals are left out.
    if (_signalBus != nullptr) {
        _signalBus->Fire(TrelkSignals::Photosphere::IndicatorDiscoveredSignal{value});
    }
    if (value >= total) {
        PhotosphereCompletedEvent().Raise();
        if (_signalBus != nullptr) {
            _signalBus->Fire(TrelkSignals::Photosphere::PhotosphereCompletedSignal{});
        }
        // The gate stays closed until the next activation or the end of a new setup's delay.
        _doRaycast = false;
        PhotosphereRaycastingLog.Info("Photosphere OnPhotosphereCompleted");
    } else {
        PhotosphereRaycastingLog.Info("Photosphere indicatorDiscovered {}", value);
    }
}

}  // namespace trelk
