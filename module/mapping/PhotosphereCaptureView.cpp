/*
 * Ties one run of the sweep to the view's show and hide events, subscribed in the constructor,
 * while completion and restart arrive over the signal bus, subscribed in Inject. Starting notes
 * the real time, picks a target point and sets up the mapping system; completion reads that time
 * back for analytics. The skip button waits in a separate coroutine, cancelled through a token
 * source that each show replaces. Inject must run before the first show, or an error is logged in
 * place of a start.
 */
#include "module/mapping/PhotosphereCaptureView.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/ar/ARFocalTarget.h"
#include "module/core/CameraManager.h"
#include "module/core/TrelkSignals.h"
#include "module/mapping/IMappingSystem.h"
#include "module/media/PhotosphereVideoRecorder.h"
#include "module/ui/UIUtils.h"
#include "module/ui/ViewShellPopups.h"

namespace trelk {

namespace {

const engine::Logger PhotosphereCaptureViewLog("PhotosphereCaptureView");

namespace Signals = TrelkSignals::Photosphere;

}  // namespace

PhotosphereCaptureView::PhotosphereCaptureView() {
    _connections.push_back(View().onShowStarted.Subscribe([this] { OnShowStarted(); }));
    _connections.push_back(View().onHideStarted.Subscribe([this] { OnHideStarted(); }));
}

PhotosphereCaptureView::~PhotosphereCaptureView() {
    CancelSkipButtonDelay();
}

void PhotosphereCaptureView::Inject(engine::Resolver& resolver) {
    _signalBus = &resolver.Resolve<engine::SignalBus>();
    _mappingSystem = &resolver.Resolve<IMappingSystem>();
    _cameraManager = &resolver.Resolve<CameraManager>();
    // The collaborators found with TryResolve may be null, so each use below tests them first; the
    // three above are needed to start a sweep.
    _arFocalTarget = resolver.TryResolve<ARFocalTarget>();
    _arAnalyticsManager = resolver.TryResolve<ArAnalyticsManager>();
    _photosphereVideoRecorder = resolver.TryResolve<PhotosphereVideoRecorder>();
    _connections.push_back(_signalBus->Subscribe<Signals::PhotosphereCompletedSignal>(
        [this](const Signals::PhotosphereCompletedSignal&) { OnPhotosphereCompleted(); }));
    _connections.push_back(_signalBus->Subscribe<Signals::RestartPhotosphereSignal>(
        [this](const Signals::RestartPhotosphereSignal&) { OnRestartPhotosphere(); }));
}

void PhotosphereCaptureView::OnShowStarted() {
    ++_showStarts;
    if (engine::CanvasGroup* skip = skipPhotosphereButton.Get()) {
        // An earlier show may have left the button visible, so it is hidden again and its alpha
        // set to 0 for the later fade to start from.
        skip->GetGameObject().SetActive(false);
        skip->SetAlpha(0.0f);
    }
    StartMappingSystem();
    StartSkipButtonDelay();
}

void PhotosphereCaptureView::OnHideStarted() {
    // The null tests let a hide arrive before injection.
    if (_mappingSystem != nullptr) {
        _mappingSystem->DisableSystem();
    }
    if (_photosphereVideoRecorder != nullptr) {
        _photosphereVideoRecorder->StopRecording();
    }
    CancelSkipButtonDelay();
}

void PhotosphereCaptureView::StartMappingSystem() {
    if (_mappingSystem == nullptr || _signalBus == nullptr) {
        PhotosphereCaptureViewLog.Error(
            "Cannot start the photosphere: the view was never injected");
        return;
    }
    // Taken anew at every start, restarts included, so the reported duration leaves out an
    // abandoned attempt.
    _photosphereStartTime = engine::Time::RealtimeSinceStartup();
    engine::Vector3 target;
    const engine::GameObject* focus =
        _arFocalTarget ? _arFocalTarget->CurrentActiveStateObject() : nullptr;
    if (focus != nullptr) {
        target = focus->GetTransform().Position();
    } else if (const engine::Transform* camera = _cameraManager->MainCameraTransform()) {
        // No reticle: the content is taken to stand a metre ahead.
        PhotosphereCaptureViewLog.Warning(
            "No reticle: the photosphere is placed a metre ahead of the camera");
        // For example, a camera at (0, 1.5, 0) looking along (0, 0, 1) gives the target (0, 1.5,
        // 1).
        target = camera->Position() + camera->Forward();
    }
    _mappingSystem->Setup(_cameraManager->MainCamera(), MappingSystemRaycastDelay, target);
    // Fired after Setup, so whoever reacts to the signal finds the mapping system already set up.
    _signalBus->Fire(Signals::PhotosphereStartedSignal{});
}

void PhotosphereCaptureView::OnPhotosphereCompleted() {
    if (_arAnalyticsManager == nullptr) {
        return;
    }
    _arAnalyticsManager->PhotosphereCompleted(false);
    // Subtracts in double and narrows only the result, which keeps short durations exact late in a
    // session: 100012.75 - 100000.25 gives 12.5.
    _arAnalyticsManager->TrackPhotosphereDuration(
        static_cast<float>(engine::Time::RealtimeSinceStartup() - _photosphereStartTime), false);
}

void PhotosphereCaptureView::OnRestartPhotosphere() {
    // Must be read before the event is sent, because the view may be shown again inside that call.
    // If the count goes from 1 to 2 there, the sweep is already running; if it stays 1, this
    // method starts it.
    const int shows = _showStarts;
    SendViewGraphEvent(ViewGraphEvent::RestartHosting);
    // The creation graph answers "RestartHosting" by showing this view again, and its show start
    // has started the sweep already; a second start would announce the sweep twice.
    if (_showStarts == shows) {
        StartMappingSystem();
    }
}

void PhotosphereCaptureView::StartSkipButtonDelay() {
    // Leaves at most one wait pending, so the timer of an earlier show cannot bring the button up
    // too soon in this one.
    CancelSkipButtonDelay();
    _skipButtonDelay = std::make_shared<engine::CancellationTokenSource>();
    engine::Forget(ShowSkipButtonAfter(this, _skipButtonDelay->Token()), "PhotosphereCaptureView");
}

// Does nothing when no wait is pending, so hiding and destruction can both call it.
void PhotosphereCaptureView::CancelSkipButtonDelay() {
    if (_skipButtonDelay) {
        _skipButtonDelay->Cancel();
        _skipButtonDelay.reset();
    }
}

// Static and given a handle because the wait can outlast the view; the handle is tested after the
// delay, before any member is touched.
engine::Task<void> PhotosphereCaptureView::ShowSkipButtonAfter(
    engine::Handle<PhotosphereCaptureView> self, engine::CancellationToken token) {
    co_await engine::Delay(SkipButtonShowDelay, token);
    if (!self) {
        co_return;
    }
    if (engine::CanvasGroup* skip = self->skipPhotosphereButton.Get()) {
        // The group has to be active for the fade to be seen; its alpha is still 0 from the show
        // start, so it does not flash up.
        skip->GetGameObject().SetActive(true);
        FadeOptions options;
        options.Duration = SkipButtonFadeDuration;
        options.Force = true;
        (void)UIUtils::Fade(*skip, self.Get(), FadeMode::FadeIn, options);
    }
}

}  // namespace trelk
