/*
 * Drives the panels and overlays shown while the user scans for a surface. Each show resets the
 * elements, then opens either the plain scanning panel or a two-step onboarding whose second step
 * comes from a delayed call. Once a plane is tracked, the plane event ends onboarding and switches
 * to the scanning panel. Independently, Update swaps the scanning and tap overlays each frame
 * according to where the user looks.
 */
#include "module/creation/CreationScanningView.h"

#include "engine/di/Resolver.h"
#include "engine/scene/GameObject.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiTweens.h"
#include "engine/ui/View.h"
#include "module/ar/ArSessionHelper.h"
#include "module/core/AppController.h"
#include "platform/ar/ArPlaneManager.h"

namespace trelk {

namespace {

// Elements are optional: a handle that is unset or whose object is gone is passed over.
void SetActive(const engine::Handle<engine::GameObject>& object, bool active) {
    if (engine::GameObject* live = object.Get()) {
        live->SetActive(active);
    }
}

}  // namespace

CreationScanningView::~CreationScanningView() = default;

void CreationScanningView::Awake() {
    _onShowStarted = View().onShowStarted.Subscribe([this] { OnShowStarted(); });
}

void CreationScanningView::SetElements(const CreationScanningViewElements& elements) {
    firstTimeOnboardingStatePanel = elements.FirstTimeOnboardingStatePanel;
    firstTimeOnboardingFirstInfoOverlay = elements.FirstTimeOnboardingFirstInfoOverlay;
    firstTimeOnboardingSecondInfoOverlay = elements.FirstTimeOnboardingSecondInfoOverlay;
    scanningStatePanel = elements.ScanningStatePanel;
    scanningPhoneImage = elements.ScanningPhoneImage;
    scanningOverlay = elements.ScanningOverlay;
    tapToCreateSurfaceOverlay = elements.TapToCreateSurfaceOverlay;
    // Puts newly assigned elements into the starting state at once, without waiting for the first
    // show.
    ResetView();
}

void CreationScanningView::Inject(engine::Resolver& resolver) {
    _appController = resolver.TryResolve<AppController>();
    _arSessionHelper = resolver.TryResolve<ArSessionHelper>();
    _planeManager = resolver.TryResolve<platform::ArPlaneManager>();
    if (platform::ArPlaneManager* planes = _planeManager.Get()) {
        _onPlanesChanged = planes->planesChanged.Subscribe(
            [this](const platform::ArPlanesChangedEventArgs& args) { OnPlanesChanged(args); });
    }
}

bool CreationScanningView::IsSecondOnboardingPending() const {
    return secondOnboardingDelaySequence != nullptr && secondOnboardingDelaySequence->IsActive();
}

void CreationScanningView::ResetView() {
    SetActive(scanningStatePanel, false);
    SetActive(firstTimeOnboardingStatePanel, false);
    SetActive(firstTimeOnboardingFirstInfoOverlay, false);
    SetActive(firstTimeOnboardingSecondInfoOverlay, false);
    if (engine::UiImage* phone = scanningPhoneImage.Get()) {
        phone->GetGameObject().SetActive(true);
    }
    // Same state as when no plane is looked at. Without a session helper Update returns early, and
    // these two overlays stay as set here.
    SetActive(scanningOverlay, true);
    SetActive(tapToCreateSurfaceOverlay, false);
}

void CreationScanningView::OnShowStarted() {
    ResetView();
    // A missing app controller counts as a returning user, so onboarding is skipped.
    if (_appController == nullptr || !_appController->IsFirstTimeScanning()) {
        SetActive(scanningStatePanel, true);
        return;
    }
    SetActive(firstTimeOnboardingStatePanel, true);
    SetActive(firstTimeOnboardingFirstInfoOverlay, true);
    // A second show during the delay would otherwise leave the earlier call running alongside the
    // new one.
    KillPendingSequence();
    // Without a tween manager the first info overlay simply stays, since nothing schedules the
    // second.
    if (engine::TweenManager* tweens = engine::TweenManager::Current()) {
        secondOnboardingDelaySequence =
            tweens->DelayedCall(showSecondScanningOnboardingDelay, [this] {
                SetActive(firstTimeOnboardingFirstInfoOverlay, false);
                SetActive(firstTimeOnboardingSecondInfoOverlay, true);
            });
        // The delayed call captures a raw this, so the sequence is linked to a handle that tests
        // false once the view is gone.
        secondOnboardingDelaySequence->SetLink(
            [self = engine::Handle<CreationScanningView>(this)] { return static_cast<bool>(self); });
    }
}

void CreationScanningView::KillPendingSequence() {
    if (secondOnboardingDelaySequence != nullptr) {
        secondOnboardingDelaySequence->Kill();
        secondOnboardingDelaySequence.reset();
    }
}

void CreationScanningView::Update() {
    if (_arSessionHelper == nullptr) {
        return;
    }
    const bool lookingAtPlane =
        _arSessionHelper->IsUserLookingAtPlane(platform::TrackableType::PlaneWithinPolygon);
    // Exactly one of the two overlays is requested active each frame, so the prompts do not
    // overlap.
    SetActive(tapToCreateSurfaceOverlay, lookingAtPlane);
    SetActive(scanningOverlay, !lookingAtPlane);
}

void CreationScanningView::OnPlanesChanged(const platform::ArPlanesChangedEventArgs& /*args*/) {
    const platform::ArPlaneManager* planes = _planeManager.Get();
    // An event can also report removals; with no plane left there is nothing to move on to, and
    // onboarding continues.
    if (planes == nullptr || planes->TrackableCount() == 0) {
        return;
    }
    if (_appController != nullptr) {
        // Cleared on the first tracked plane rather than on show, so a user who leaves before
        // finding one gets onboarding again.
        _appController->SetFirstTimeScanning(false);
    }
    // Must happen before the panels change for good: a call left pending would later switch the
    // onboarding overlays again.
    KillPendingSequence();
    SetActive(scanningStatePanel, true);
    SetActive(firstTimeOnboardingStatePanel, false);
    engine::UiImage* phone = scanningPhoneImage.Get();
    engine::TweenManager* tweens = engine::TweenManager::Current();
    if (phone != nullptr && tweens != nullptr) {
        engine::TweenGraphicAlpha(*tweens, *phone, 0.0f, 1.0f);
    }
}

void CreationScanningView::OnDestroy() {
    // The plane manager may outlive this view, and its subscription captures this, so it is
    // released here along with the pending call.
    _onPlanesChanged.Release();
    KillPendingSequence();
}

}  // namespace trelk
