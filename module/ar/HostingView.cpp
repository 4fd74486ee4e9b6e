/*
 * Runs the hosting of a cloud anchor as a cancellable coroutine started by the view's show event.
 * The flow makes an anchor object, attaches a session anchor and a content system, waits, then
 * asks the cloud anchors manager to host. The outcome comes back separately as a bus signal, whose
 * handler switches the overlays, removes the anchor object and, on success, stores the content.
 * The shared _alive flag and the token tell a resumed flow whether it may go on.
 */
#include "module/ar/HostingView.h"

#include "engine/assets/AssetCatalog.h"
#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/Screen.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "engine/di/SignalBus.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "module/ar/ARFocalTarget.h"
#include "module/ar/ArSessionHelper.h"
#include "module/ar/IPersistentCloudAnchorsManager.h"
#include "module/ar/PrototypeOverlays.h"
#include "module/ar/SurfaceCreationPrototypeManager.h"
#include "module/content/ITrelkContentSystemGenerator.h"
#include "module/content/TrelkContentSystem.h"
#include "module/core/CameraManager.h"
#include "module/ui/UIUtils.h"
#include "platform/ar/ArAnchor.h"

namespace trelk {

namespace {

const engine::Logger HostingViewLog("HostingView");
namespace Signals = TrelkSignals::CloudAnchors;

using PrototypeOverlays::FadeTo;

}  // namespace

// Flows hold their own reference to this flag, so they can still read it after the view's memory
// is gone. OnDestroy clears it too, and whichever comes first counts.
HostingView::~HostingView() {
    *_alive = false;
}

void HostingView::SetElements(engine::CanvasGroup* hostingOverlay,
                              engine::CanvasGroup* hostingSuccessOverlay,
                              engine::CanvasGroup* hostingFailedOverlay,
                              engine::Button* backButton) {
    _hostingOverlay = hostingOverlay;
    _hostingSuccessOverlay = hostingSuccessOverlay;
    _hostingFailedOverlay = hostingFailedOverlay;
    _backButton = backButton;
}

void HostingView::Inject(engine::Resolver& resolver) {
    _persistentCloudAnchorsManager = &resolver.Resolve<IPersistentCloudAnchorsManager>();
    _signalBus = &resolver.Resolve<engine::SignalBus>();
    _cameraManager = &resolver.Resolve<CameraManager>();
    _arSessionHelper = &resolver.Resolve<ArSessionHelper>();
    _arFocalTarget = resolver.TryResolve<ARFocalTarget>();
    _surfaceCreationPrototypeManager = &resolver.Resolve<SurfaceCreationPrototypeManager>();
    _trelkContentSystemGenerator = &resolver.Resolve<ITrelkContentSystemGenerator>();
    _catalog = &resolver.Resolve<engine::AssetCatalog>();
    // The show and hide listeners are connected together, so testing one is enough to keep a
    // repeated Inject from doubling them.
    if (!_showListener.IsConnected()) {
        _showListener = View().onShowStarted.Subscribe([this] { StartHostingFlow(); });
        _hiddenListener = View().onHideFinished.Subscribe([this] { OnViewHidden(); });
    }
    // If OnEnable ran before injection, its Listen(true) found no bus and returned, so the
    // subscription is made up for here.
    if (IsActiveAndEnabled()) {
        Listen(true);
    }
}

void HostingView::OnEnable() {
    PrototypeOverlays::Reset(_hostingOverlay.Get());
    PrototypeOverlays::Reset(_hostingSuccessOverlay.Get());
    PrototypeOverlays::Reset(_hostingFailedOverlay.Get());
    Listen(true);
}

void HostingView::OnDisable() {
    Listen(false);
}

void HostingView::OnDestroy() {
    *_alive = false;
    if (_flow) {
        _flow->Cancel();
    }
    _showListener.Release();
    _hiddenListener.Release();
    Listen(false);
}

void HostingView::Listen(bool on) {
    // Subscription handles, since the bus may be gone when the view is disabled at the end.
    if (!on) {
        _onHostSuccess.Release();
        _onHostFailure.Release();
        return;
    }
    // The success connection stands for both, since they are made and released together. This
    // makes Listen(true) harmless to repeat, as when Inject and OnEnable both call it.
    if (_signalBus == nullptr || _onHostSuccess.IsConnected()) {
        return;
    }
    _onHostSuccess = _signalBus->Subscribe<Signals::CloudAnchorHostSuccessSignal>(
        [this](const Signals::CloudAnchorHostSuccessSignal& signal) {
            OnCloudAnchorHostSuccess(signal);
        });
    _onHostFailure = _signalBus->Subscribe<Signals::CloudAnchorHostFailureSignal>(
        [this](const Signals::CloudAnchorHostFailureSignal& signal) {
            OnCloudAnchorHostFailure(signal);
        });
}

void HostingView::StartHostingFlow() {
    // What an earlier flow left is removed and that flow cancelled before a new token source
    // replaces the old one, so a restart does not share a token with the previous flow.
    DestroyHostingAnchor();
    if (_flow) {
        _flow->Cancel();
    }
    _flow = std::make_unique<engine::CancellationTokenSource>();
    // The flag is passed by value, so the coroutine keeps it alive for its whole run. Nothing
    // awaits the task.
    engine::Forget(StartHostingFlowAsync(_alive, _flow->Token()), "HostingView");
}

engine::Task<void> HostingView::StartHostingFlowAsync(std::shared_ptr<bool> alive,
                                                      engine::CancellationToken token) {
    co_await engine::SwitchToMainThread();
    const engine::Handle<engine::GameObject> anchorObject = co_await GenerateHostingAnchor();
    // The view may have hidden or gone while the template loaded.
    if (!*alive || token.IsCancellationRequested() || !anchorObject) {
        if (*alive && anchorObject) {
            engine::Object::Destroy(anchorObject);
        }
        co_return;
    }
    // Up to this point the flow alone knows the object and must destroy it itself when it stops.
    // From here DestroyHostingAnchor is responsible for it.
    _persistentAnchorObject = anchorObject;
    _sessionAnchor = _arSessionHelper->AddAnchor(*anchorObject);

    co_await GenerateTrelkContentSystemAsync();
    // StartHostingFlow and OnViewHidden both destroy the anchor object when they cancel, so a flow
    // stopped here just returns.
    if (!*alive || token.IsCancellationRequested()) {
        co_return;
    }

    // Hosting.
    if (ARFocalTarget* target = _arFocalTarget.Get()) {
        target->GetGameObject().SetActive(false);
    }
    // Locks the back button; the success or failure overlay unlocks it again.
    ShowHostingOverlay();
    co_await engine::Delay(HostingDelaySeconds, token);
    if (!*alive) {
        co_return;
    }
    _persistentCloudAnchorsManager->HostPersistentCloudAnchor(_sessionAnchor.Get());
}

engine::Task<engine::Handle<engine::GameObject>> HostingView::GenerateHostingAnchor() {
    engine::Camera* camera = _cameraManager != nullptr ? _cameraManager->MainCamera() : nullptr;
    if (camera == nullptr || _catalog == nullptr) {
        HostingViewLog.Error("Cannot place the hosting anchor without a camera");
        co_return engine::Handle<engine::GameObject>();
    }
    // The third component is the distance from the camera. On a 1080 by 1920 screen with the
    // default distance the input is (540, 960, 1), a point one metre away under the screen centre.
    const engine::Vector3 point = camera->ScreenToWorldPoint(
        {static_cast<float>(engine::Screen::Width()) * 0.5f,
         static_cast<float>(engine::Screen::Height()) * 0.5f, PersistentAnchorDistance});
    engine::AssetOperation<engine::Handle<engine::GameObject>> operation = _catalog->Instantiate(
        PersistentAnchorTemplate.Key,
        {.Position = point, .Rotation = engine::Quaternion::Identity(), .WorldSpace = true});
    // An operation that is already done is used directly, without suspending the flow.
    if (!operation.IsDone()) {
        co_await operation;
    }
    if (!operation.Succeeded() || !operation.Result()) {
        HostingViewLog.Error("The hosting anchor \"{}\" could not be made: {}",
                             PersistentAnchorTemplate.Key, operation.Error());
        co_return engine::Handle<engine::GameObject>();
    }
    co_return operation.Result();
}

engine::Task<void> HostingView::GenerateTrelkContentSystemAsync() {
    // Copied to a local before the await, because the member cannot be read if the view has gone
    // by the time the generator returns.
    const std::shared_ptr<bool> alive = _alive;
    engine::Handle<TrelkContentSystem> system =
        co_await _trelkContentSystemGenerator->GenerateNewSystem();
    // The anchor object is looked up only after the await, since hiding the view may have
    // destroyed it meanwhile. The flag is tested first because the lookup reads a member.
    engine::GameObject* anchorObject = *alive ? _persistentAnchorObject.Get() : nullptr;
    if (!system || anchorObject == nullptr) {
        co_return;
    }
    engine::Transform& transform = system->GetTransform();
    const engine::Transform& anchor = anchorObject->GetTransform();
    // The system takes the anchor's pose before it is parented to it, and its local scale is set
    // last, so it ends as one whatever the parenting did to it.
    transform.SetPositionAndRotation(anchor.Position(), anchor.Rotation());
    transform.SetParent(&anchorObject->GetTransform(), true);
    transform.SetLocalScale(engine::Vector3::One());
}

// All three overlays are given a target on each call, so the one showing before fades out without
// anyone tracking which it was. For example, (0, 1, 0, true) leaves only the success overlay and a
// usable back button.
void HostingView::SetOverlays(float hosting, float success, float failed, bool back) {
    FadeTo(_hostingOverlay.Get(), this, hosting);
    FadeTo(_hostingSuccessOverlay.Get(), this, success);
    FadeTo(_hostingFailedOverlay.Get(), this, failed);
    if (engine::Button* button = _backButton.Get()) {
        button->SetInteractable(back);
    }
}

void HostingView::ShowHostingOverlay() {
    SetOverlays(1.0f, 0.0f, 0.0f, false);
}

void HostingView::ShowHostingSuccessOverlay() {
    SetOverlays(0.0f, 1.0f, 0.0f, true);
}

void HostingView::ShowHostingFailedOverlay() {
    SetOverlays(0.0f, 0.0f, 1.0f, true);
}

void HostingView::OnCloudAnchorHostSuccess(const Signals::CloudAnchorHostSuccessSignal& signal) {
    ShowHostingSuccessOverlay();
    DestroyHostingAnchor();
    // Content is stored relative to this transform, so without it there is nothing to store
    // against and only the error is logged.
    if (signal.CloudAnchorTransform == nullptr) {
        HostingViewLog.Error("Hosted Cloud Anchor passed through NULL transform");
        return;
    }
    _surfaceCreationPrototypeManager->SerializeAllContent(*signal.CloudAnchorTransform);
}

void HostingView::OnCloudAnchorHostFailure(
    const Signals::CloudAnchorHostFailureSignal& /*signal*/) {
    ShowHostingFailedOverlay();
    DestroyHostingAnchor();
}

void HostingView::OnViewHidden() {
    // Cancelling stops a flow that is still waiting, and the call below removes an anchor object
    // it had already handed over.
    if (_flow) {
        _flow->Cancel();
    }
    DestroyHostingAnchor();
}

void HostingView::DestroyHostingAnchor() {
    // The session anchor and the content system are on the hosting anchor object.
    if (engine::GameObject* object = _persistentAnchorObject.Get()) {
        engine::Object::Destroy(object);
    }
    // Both handles are cleared together, so the getters return null straight away and a repeated
    // call finds nothing to destroy.
    _persistentAnchorObject = nullptr;
    _sessionAnchor = nullptr;
}

}  // namespace trelk
