#pragma once
// The screen of the photosphere sweep during publishing. Each time it starts to show it starts
// the mapping system around the reticle (PhotosphereStartedSignal, which also starts the sweep's
// recording) and offers the skip button only after SkipButtonShowDelay; each time it starts to
// hide it switches the mapping system and the recording off. A restart after a failed hosting
// sends "RestartHosting" and starts the mapping system again, once: when the graph answers the
// event by showing the view again, that show has started it. The sweep's completion and duration
// go to analytics.
//
// A view component; its collaborators come from the creation scene's context (the reticle, the
// analytics and the recorder may be missing). The skip button's group is scene data. Main
// thread.

#include "engine/async/Cancellation.h"
#include "engine/async/Task.h"
#include "engine/base/Connection.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Handle.h"
#include "engine/ui/CanvasGroup.h"
#include "module/ui/BaseUIView.h"

#include <memory>
#include <vector>

namespace engine {
class SignalBus;
}

namespace trelk {

class ARFocalTarget;
class ArAnalyticsManager;
class CameraManager;
class IMappingSystem;
class PhotosphereVideoRecorder;

class PhotosphereCaptureView final : public BaseUIView, public engine::IInjectable {
public:
    // Seconds passed to the mapping system's setup before its gaze tests begin.
    static constexpr float MappingSystemRaycastDelay = 2.0f;
    // Seconds of game time after a show before the skip button fades in.
    static constexpr float SkipButtonShowDelay = 10.0f;
    static constexpr float SkipButtonFadeDuration = 0.25f;

    PhotosphereCaptureView();
    ~PhotosphereCaptureView() override;

    void Inject(engine::Resolver& resolver) override;

    // Scene data: the skip button's group.
    engine::Handle<engine::CanvasGroup> skipPhotosphereButton;

    // Real time since start at which the current sweep started.
    [[nodiscard]] double PhotosphereStartTime() const { return _photosphereStartTime; }

private:
    void OnShowStarted();
    void OnHideStarted();
    void StartMappingSystem();
    void OnPhotosphereCompleted();
    void OnRestartPhotosphere();
    void StartSkipButtonDelay();
    void CancelSkipButtonDelay();
    static engine::Task<void> ShowSkipButtonAfter(engine::Handle<PhotosphereCaptureView> self,
                                                  engine::CancellationToken token);

    engine::Handle<ARFocalTarget> _arFocalTarget;
    engine::SignalBus* _signalBus = nullptr;
    IMappingSystem* _mappingSystem = nullptr;
    CameraManager* _cameraManager = nullptr;
    ArAnalyticsManager* _arAnalyticsManager = nullptr;
    PhotosphereVideoRecorder* _photosphereVideoRecorder = nullptr;
    double _photosphereStartTime = 0.0;
    // Show starts so far; tells a restart whether the graph's answer showed the view again.
    int _showStarts = 0;
    std::shared_ptr<engine::CancellationTokenSource> _skipButtonDelay;
    std::vector<engine::Connection> _connections;
};

}  // namespace trelk
