/*
 * Runs one photo from click to finished flash. CaptureScreenshot subscribes to the completion
 * signal, fades the controls out and fires the request when that fade ends;
 * OnScreenshotCaptureComplete fades them back in, runs the flash and then tells the view graph.
 * The listening flag spans the whole sequence and is what IsCapturing reports. Injection must come
 * before the first click, since the bus and the app controller are needed.
 */
#include "module/media/PhotoCaptureView.h"

#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "engine/scene/GameObject.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/core/AppController.h"
#include "module/core/IActiveTrelkIdHolder.h"
#include "module/core/TrelkSignals.h"
#include "module/ui/UIUtils.h"
#include "module/ui/ViewShellPopups.h"

namespace trelk {

namespace {

using CaptureRequest = TrelkSignals::Screenshot::RequestScreenshotCaptureSignal;
using CaptureComplete = TrelkSignals::Screenshot::ScreenshotCaptureCompleteSignal;

}  // namespace

PhotoCaptureView::PhotoCaptureView() {
    // Reuses a canvas group already on the object and adds one only if there is none, so the fades
    // and Group() have one to work on.
    _group = GetGameObject().GetComponent<engine::CanvasGroup>();
    if (!_group) {
        _group = GetGameObject().AddComponent<engine::CanvasGroup>();
    }
}

PhotoCaptureView::~PhotoCaptureView() = default;

void PhotoCaptureView::Inject(engine::Resolver& resolver) {
    _signalBus = &resolver.Resolve<engine::SignalBus>();
    _appController = &resolver.Resolve<AppController>();
    _trelkData = resolver.TryResolve<IActiveTrelkIdHolder>();
    _analytics = resolver.TryResolve<ArAnalyticsManager>();
    // An occlusion manager set as scene data takes precedence over the context's.
    if (!occlusionManager) {
        occlusionManager = resolver.TryResolve<platform::ArOcclusionManager>();
    }
}

void PhotoCaptureView::Start() {
    if (engine::CanvasGroup* flash = flashPanel.Get()) {
        // The flash starts out transparent, so it does not cover the view before the first photo.
        flash->SetAlpha(0.0f);
    }
    if (engine::Button* button = screenshotCaptureButton.Get()) {
        _connectedButton = screenshotCaptureButton;
        _clickListener = button->onClick.Subscribe([this] { CaptureScreenshot(); });
    }
}

void PhotoCaptureView::OnEnable() {
    UIUtils::Fade(*_group, this, FadeMode::FadeIn, {.Duration = ViewFadeDuration});
}

void PhotoCaptureView::OnDestroy() {
    StopListening();
}

void PhotoCaptureView::CaptureScreenshot() {
    if (_signalBus == nullptr || _appController == nullptr) {
        engine::Logger("PhotoCaptureView")
            .Error("Cannot take a photo: the view was never injected");
        return;
    }
    // A click during a running capture must not subscribe a second time, or one completion would
    // be handled twice. Subscribing before the fade ensures that the listener is in place when the
    // request goes out.
    if (!_listening) {
        _onCaptureComplete = _signalBus->Subscribe<CaptureComplete>(
            this, &PhotoCaptureView::OnScreenshotCaptureComplete);
        _listening = true;
    }
    // The callback captures the bus pointer alone, so firing the request does not go through the
    // view's members.
    engine::SignalBus* bus = _signalBus;
    UIUtils::Fade(*_group, this, FadeMode::FadeOut, {.Duration = ViewFadeDuration},
                  [bus] { bus->Fire(CaptureRequest{}); });

    const AppMode mode = _appController->CurrentMode();
    // Without an id holder or an active trelk, the analytics get an empty id.
    const std::string trelkId =
        _trelkData != nullptr ? _trelkData->ActiveTrelkId().value_or("") : std::string();
    if (_analytics != nullptr) {
        // In Discovery mode a photo is reported twice: once as a discovery count and once as the
        // general event below. Both are sent at the click, before the capture has completed.
        if (mode == AppMode::Discovery) {
            _analytics->DiscoveryScreenshotCaptureCount(trelkId);
        }
        const platform::ArOcclusionManager* occlusion = occlusionManager.Get();
        const bool segmentation =
            occlusion != nullptr &&
            occlusion->CurrentHumanDepthMode() != platform::HumanSegmentationDepthMode::Disabled;
        _analytics->ScreenshotTaken(trelkId, segmentation, mode);
    }
}

void PhotoCaptureView::OnScreenshotCaptureComplete() {
    UIUtils::Fade(*_group, this, FadeMode::FadeIn, {.Duration = ViewFadeDuration});
    engine::CanvasGroup* flash = flashPanel.Get();
    // With no flash to wait for, the capture ends here at once.
    if (flash == nullptr) {
        StopListening();
        SendViewGraphEvent(ViewGraphEvent::OnPhotoCaptured);
        return;
    }
    engine::Handle<engine::CanvasGroup> flashHandle = flashPanel;
    // The steps are chained through the fades' callbacks: 0.5 s in, then 0.5 s out, so the graph
    // event follows about 1 s after completion. The panel is looked up again through its handle
    // because it may be destroyed during the first fade.
    UIUtils::Fade(*flash, this, FadeMode::FadeIn, {.Duration = FlashFadeDuration, .Force = true},
                  [this, flashHandle] {
                      if (engine::CanvasGroup* panel = flashHandle.Get()) {
                          UIUtils::Fade(*panel, this, FadeMode::FadeOut,
                                        {.Duration = FlashFadeDuration, .Force = true}, [this] {
                                            StopListening();
                                            SendViewGraphEvent(ViewGraphEvent::OnPhotoCaptured);
                                        });
                      }
                  });
}

void PhotoCaptureView::StopListening() {
    // The flag makes repeated calls harmless, such as OnDestroy after a flash that has already
    // ended the listening.
    if (_listening && _signalBus != nullptr) {
        _signalBus->Unsubscribe<CaptureComplete>(this,
                                                 &PhotoCaptureView::OnScreenshotCaptureComplete);
    }
    _listening = false;
}

}  // namespace trelk
