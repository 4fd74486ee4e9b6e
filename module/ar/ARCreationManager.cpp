/*
 * Leads the scene from start-up to its session anchor through a chain of events. Initialize
 * subscribes to the init view's signal and to the view graph's events and leaves detection off;
 * the hidden init view leads to a request for a scanning view, and the graph's ShowScanningView
 * event switches detection on. Tick then polls for a tap that hits a plane, makes the anchor,
 * announces it and closes scanning. _sessionAnchorMade ends the polling for good.
 */
#include "module/ar/ARCreationManager.h"

#include "engine/input/InputHub.h"
#include "engine/input/ManipulationPointers.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/FlowGraphController.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/ar/ARFocalTarget.h"
#include "module/ar/ArSessionHelper.h"
#include "module/core/AppController.h"
#include "module/core/CameraManager.h"
#include "module/core/TrelkConstants.h"
#include "module/ui/ViewShellPopups.h"
#include "platform/ar/ArAnchor.h"
#include "platform/ar/ArPlaneManager.h"

namespace trelk {

ARCreationManager::ARCreationManager(engine::SignalBus& signalBus,
                                     platform::ArPlaneManager* arPlaneManager,
                                     platform::ArPointCloudManager* arPointCloudManager,
                                     AppController& appController, ArSessionHelper& arSessionHelper,
                                     ARFocalTarget* arFocalTarget,
                                     const ARCreationManagerSettings& settings,
                                     ArAnalyticsManager& arAnalyticsManager,
                                     CameraManager& cameraManager)
    : _signalBus(signalBus),
      _arPlaneManager(arPlaneManager),
      _arPointCloudManager(arPointCloudManager),
      _appController(appController),
      _arSessionHelper(arSessionHelper),
      _arFocalTarget(arFocalTarget),
      _settings(settings),
      _arAnalyticsManager(arAnalyticsManager),
      _cameraManager(cameraManager) {
}

ARCreationManager::~ARCreationManager() = default;

void ARCreationManager::Initialize() {
    _mainCamera = _cameraManager.MainCamera();
    _initViewHidden = _signalBus.Subscribe<TrelkSignals::Core::AppInitViewHiddenSignal>(
        this, &ARCreationManager::OnAppInitViewHidden);
    _graphListener = engine::FlowGraphController::EventSent().Subscribe(
        [this](const std::string& eventName) { OnViewGraphEvent(eventName); });

    _appController.SetCurrentMode(AppMode::Creation);
    _arSessionHelper.ResetSession();
    // The handle may be empty in a scene without a reticle. Finding takes the reticle out of
    // Initializing, a state in which its Update does no hit tests.
    if (ARFocalTarget* target = _arFocalTarget.Get()) {
        target->SetFocalState(FocalTargetState::Finding);
    }
    // Taps on the camera view belong to the surface and the content, not to the toolkit's
    // pointers.
    engine::ManipulationPointers::SetGazePointerBehavior(engine::PointerBehavior::AlwaysOff);
    engine::ManipulationPointers::SetHandRayPointerBehavior(engine::PointerBehavior::AlwaysOff,
                                                            engine::Handedness::Any);
    engine::ManipulationPointers::SetGrabPointerBehavior(engine::PointerBehavior::AlwaysOff,
                                                         engine::Handedness::Any);
    SetAREnabled(false);
}

void ARCreationManager::Dispose() {
    // Undone with the same object and method it was made with. The graph listener is a lambda
    // without such an identity, so it ends through its connection; it captures this and must not
    // outlive the manager.
    _signalBus.Unsubscribe<TrelkSignals::Core::AppInitViewHiddenSignal>(
        this, &ARCreationManager::OnAppInitViewHidden);
    _graphListener.Release();
}

void ARCreationManager::SetAREnabled(bool state) {
    // The second argument makes the plane objects follow the state; Tick passes false there to
    // leave them standing for the fade.
    _arSessionHelper.EnableARPlanes(state, true);
    _arSessionHelper.EnableARPointCloud(state);
}

void ARCreationManager::OnAppInitViewHidden() {
    // The first-time view does not start detection: OnViewGraphEvent reacts to ShowScanningView
    // alone, so planes stay off until that event is sent.
    SendViewGraphEvent(_appController.IsFirstTimeScanning()
                           ? ViewGraphEvent::ShowFirstTimeScanningView
                           : ViewGraphEvent::ShowScanningView);
}

void ARCreationManager::OnViewGraphEvent(const std::string& eventName) {
    if (eventName != ToString(ViewGraphEvent::ShowScanningView)) {
        return;
    }
    SetAREnabled(true);
    if (ARFocalTarget* target = _arFocalTarget.Get()) {
        target->SetFocalState(FocalTargetState::Finding);
    }
}

void ARCreationManager::Tick() {
    // Without a tracked plane no touch is looked at, so a tap made before the first plane appears
    // is not counted as a tap outside one.
    if (_sessionAnchorMade || _arPlaneManager == nullptr ||
        _arPlaneManager->TrackableCount() == 0) {
        return;
    }
    engine::InputHub* input = engine::InputHub::Current();
    if (input == nullptr || input->Fingers().empty()) {
        return;
    }
    const engine::Finger& touch = input->Fingers().front();
    // Began lets a held finger count once, and a touch that started on the UI must not place the
    // anchor.
    if (touch.Phase != engine::TouchPhase::Began || touch.StartedOverUi) {
        return;
    }
    // The user aims with the reticle: the hit test runs from the screen centre.
    platform::ArRaycastHit hit;
    // Narrower than the reticle's default types, which also accept feature points: the reticle can
    // show Found while the tap still counts as outside. A miss leaves _sessionAnchorMade false, so
    // the user can tap again.
    if (!_arSessionHelper.IsUserLookingAtPlane(hit, platform::TrackableType::PlaneWithinPolygon)) {
        _arAnalyticsManager.UserTappedOutsideARPlane();
        return;
    }
    engine::Handle<engine::GameObject> anchorObject = engine::GameObject::Create("SessionAnchor");
    anchorObject->GetTransform().SetPositionAndRotation(hit.pose.position, hit.pose.rotation);
    anchorObject->GetTransform().SetLocalScale(engine::Vector3::One());
    _sessionAnchor = _arSessionHelper.AddAnchor(*anchorObject);
    // A flag of its own, not a test of the handle, so that an anchor lost later does not let
    // another tap make a second one.
    _sessionAnchorMade = true;
    _arAnalyticsManager.UserTappedInsideARPlane();

    _signalBus.Fire(TrelkSignals::Anchors::SessionAnchorGeneratedSignal{_sessionAnchor.Get()});
    // Detection stops now; the plane objects stay until their fade has run, which then switches
    // them off (hiding them here as well would cut the fade short before it is seen).
    _arSessionHelper.EnableARPlanes(false, false);
    _arSessionHelper.EnableARPointCloud(false);
    _arSessionHelper.FadeOutActivePlanes(_settings.PlaneFadeDuration);
    if (ARFocalTarget* target = _arFocalTarget.Get()) {
        // Locking also ends the reticle's own hit tests. It stays at the last hit that its Update
        // stored, not at the pose of this tap's hit.
        target->LockInPlace();
    }
    SendViewGraphEvent(ViewGraphEvent::ShowCreationTools);
}

}  // namespace trelk
