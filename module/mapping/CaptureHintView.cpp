/*
 * Extends the photo capture view with a stopwatch and two follow-ups. Each start of a show stamps
 * the real-time clock; once the base class has handled a finished screenshot, the publish signal
 * is fired first and the analytics calls come after it. Both collaborators are null until Inject,
 * and each follow-up is skipped without its own.
 */
#include "module/mapping/CaptureHintView.h"

#include "engine/base/Time.h"
#include "engine/di/Resolver.h"
#include "engine/di/SignalBus.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/core/TrelkSignals.h"

namespace trelk {

CaptureHintView::CaptureHintView() {
    _onShowStarted = View().onShowStarted.Subscribe(
        [this] { _photoCaptureStartTime = engine::Time::RealtimeSinceStartup(); });
}

void CaptureHintView::Inject(engine::Resolver& resolver) {
    PhotoCaptureView::Inject(resolver);
    _hintSignalBus = &resolver.Resolve<engine::SignalBus>();
    // May be null: the capture then still starts the publish flow and only the reporting is
    // dropped.
    _hintAnalytics = resolver.TryResolve<ArAnalyticsManager>();
}

void CaptureHintView::OnScreenshotCaptureComplete() {
    PhotoCaptureView::OnScreenshotCaptureComplete();
    if (_hintSignalBus != nullptr) {
        _hintSignalBus->Fire(TrelkSignals::Core::StartPublishFlowSignal{});
    }
    if (_hintAnalytics != nullptr) {
        _hintAnalytics->CapturePhotoHintTapped();
        // Subtracted as doubles and only then narrowed, so a long uptime costs no precision: shown
        // at 12.0 and captured at 15.5 reports 3.5.
        _hintAnalytics->TrackPhotoCaptureDuration(
            static_cast<float>(engine::Time::RealtimeSinceStartup() - _photoCaptureStartTime));
        const platform::ArOcclusionManager* occlusion = occlusionManager.Get();
        // A missing occlusion manager reports false, the same as a disabled stencil mode.
        _hintAnalytics->CapturedPhotoHint(occlusion != nullptr &&
                                          occlusion->CurrentHumanStencilMode() !=
                                              platform::HumanSegmentationStencilMode::Disabled);
    }
}

}  // namespace trelk
