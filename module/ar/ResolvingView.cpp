/*
 * Carries a resolve from the screen being shown to content standing under the anchor. Inject hooks
 * the view's show event, which starts the request; the answer returns as a bus signal, and on
 * success the spawning is chained to the end of the resolved overlay's flash. Inject and OnEnable
 * may come in either order, and the later one makes the bus subscriptions. A shared flag keeps the
 * delayed spawn from using a view that has been destroyed.
 */
#include "module/ar/ResolvingView.h"

#include "engine/assets/AssetCatalog.h"
#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/CanvasGroup.h"
#include "module/ar/ARContentPlacement.h"
#include "module/ar/ArSessionHelper.h"
#include "module/ar/IPersistentCloudAnchorsManager.h"
#include "module/ar/PrototypeOverlays.h"
#include "module/ui/UIUtils.h"

namespace trelk {

namespace {

const engine::Logger ResolvingViewLog("ResolvingView");
namespace Signals = TrelkSignals::CloudAnchors;

using PrototypeOverlays::FadeTo;

}  // namespace

ResolvingView::~ResolvingView() {
    *_alive = false;
}

void ResolvingView::SetElements(engine::CanvasGroup* resolvingOverlay,
                                engine::CanvasGroup* resolvedOverlay,
                                engine::CanvasGroup* resolvedFailureOverlay) {
    // Kept as handles and read at each use; an overlay that was not supplied comes out as null,
    // which FadeTo and Reset accept.
    _resolvingOverlay = resolvingOverlay;
    _resolvedOverlay = resolvedOverlay;
    _resolvedFailureOverlay = resolvedFailureOverlay;
}

void ResolvingView::Inject(engine::Resolver& resolver) {
    _signalBus = &resolver.Resolve<engine::SignalBus>();
    _surfaceCreationPrototypeManager = &resolver.Resolve<SurfaceCreationPrototypeManager>();
    _persistentCloudAnchorsManager = &resolver.Resolve<IPersistentCloudAnchorsManager>();
    _arSessionHelper = resolver.TryResolve<ArSessionHelper>();
    _catalog = &resolver.Resolve<engine::AssetCatalog>();
    // A second injection must not subscribe again, or each show would start two resolves.
    if (!_showListener.IsConnected()) {
        _showListener = View().onShowStarted.Subscribe([this] { StartResolving(); });
    }
    // If the view was enabled before injection, OnEnable's Listen(true) found no bus and did
    // nothing; this makes up for it.
    if (IsActiveAndEnabled()) {
        Listen(true);
    }
}

void ResolvingView::OnEnable() {
    PrototypeOverlays::Reset(_resolvingOverlay.Get());
    PrototypeOverlays::Reset(_resolvedOverlay.Get());
    Listen(true);
}

void ResolvingView::OnDisable() {
    // Drops the bus subscriptions only. The show listener stays until OnDestroy, so a view shown
    // again still starts a resolve.
    Listen(false);
}

void ResolvingView::OnDestroy() {
    *_alive = false;
    _showListener.Release();
    Listen(false);
}

void ResolvingView::Listen(bool on) {
    // Subscription handles, since the bus may be gone when the view is disabled at the end.
    if (!on) {
        _onResolveSuccess.Release();
        _onResolveFailure.Release();
        return;
    }
    // The two subscriptions are made and released together, so the success one stands for both.
    // This makes repeated calls harmless, as when Inject and OnEnable both ask for listening.
    if (_signalBus == nullptr || _onResolveSuccess.IsConnected()) {
        return;
    }
    _onResolveSuccess = _signalBus->Subscribe<Signals::CloudAnchorResolveSuccessSignal>(
        [this](const Signals::CloudAnchorResolveSuccessSignal& signal) {
            OnCloudAnchorResolvedSuccess(signal);
        });
    _onResolveFailure = _signalBus->Subscribe<Signals::CloudAnchorResolveFailureSignal>(
        [this](const Signals::CloudAnchorResolveFailureSignal& signal) {
            OnCloudAnchorResolveFailure(signal);
        });
}

void ResolvingView::StartResolving() {
    // The method is public and may be called before Inject has supplied the managers; it then does
    // nothing.
    if (_surfaceCreationPrototypeManager == nullptr || _persistentCloudAnchorsManager == nullptr) {
        return;
    }
    const std::string id = _surfaceCreationPrototypeManager->CloudAnchorId();
    if (id.empty()) {
        ResolvingViewLog.Error("Cannot resolve empty Cloud Anchor Id");
        return;
    }
    // Before the request, so that these fades are already under way when an outcome starts the
    // opposite ones.
    ShowResolvingOverlay();
    _persistentCloudAnchorsManager->StartResolvingCloudAnchor(id);
}

void ResolvingView::ShowResolvingOverlay() {
    FadeTo(_resolvingOverlay.Get(), this, 1.0f);
    FadeTo(_resolvedOverlay.Get(), this, 0.0f);
    FadeTo(_resolvedFailureOverlay.Get(), this, 0.0f);
}

void ResolvingView::ShowResolvedFailureOverlay() {
    FadeTo(_resolvingOverlay.Get(), this, 0.0f);
    FadeTo(_resolvedOverlay.Get(), this, 0.0f);
    FadeTo(_resolvedFailureOverlay.Get(), this, 1.0f);
}

void ResolvingView::OnCloudAnchorResolvedSuccess(
    const Signals::CloudAnchorResolveSuccessSignal& signal) {
    FadeTo(_resolvingOverlay.Get(), this, 0.0f);
    FadeTo(_resolvedFailureOverlay.Get(), this, 0.0f);
    // Held as a handle because the spawn may run only after the flash, by which time the anchor
    // may no longer exist.
    engine::Handle<engine::Transform> anchor = signal.CloudAnchorTransform;
    const std::shared_ptr<bool> alive = _alive;
    // The flag is tested before `this` is used; the lambda shares ownership of it, so it can still
    // be read after the view is gone.
    const auto spawn = [this, alive, anchor] {
        if (*alive && anchor) {
            SpawnResolvedContent(*anchor);
        }
    };
    // The middle time is the shown time less one fade: 1.0 - 0.25 = 0.75 s. Without a resolved
    // overlay there is no flash to wait for, and the content is made at once.
    if (engine::CanvasGroup* resolved = _resolvedOverlay.Get()) {
        (void)UIUtils::Flash(*resolved, this, 0.0f,
                             ResolvedShownSeconds - PrototypeOverlays::FadeSeconds,
                             PrototypeOverlays::FadeSeconds, spawn);
    } else {
        spawn();
    }
}

void ResolvingView::OnCloudAnchorResolveFailure(
    const Signals::CloudAnchorResolveFailureSignal& /*signal*/) {
    ShowResolvedFailureOverlay();
}

// Needs the prototype manager from Inject. Each model moves into its own forgotten task, so one
// that fails does not hold up the others, and they may finish in any order.
void ResolvingView::SpawnResolvedContent(engine::Transform& cloudAnchor) {
    for (ContentModel& model : _surfaceCreationPrototypeManager->DeserializeContent()) {
        engine::Forget(SpawnContent(std::move(model), &cloudAnchor), "ResolvingView");
    }
}

engine::Task<engine::Handle<engine::GameObject>> ResolvingView::SpawnContent(
    ContentModel model, engine::Handle<engine::Transform> cloudAnchor) {
    co_await engine::SwitchToMainThread();
    engine::AssetCatalog* catalog = _catalog;
    // Tested after the thread switch, since the anchor may have gone in the meantime; a null
    // catalogue means the view was never injected.
    if (catalog == nullptr || !cloudAnchor) {
        co_return engine::Handle<engine::GameObject>();
    }
    // WorldSpace is false because the stored pose is relative to the anchor: a position of (0, 0,
    // 1) lies one unit along the anchor's own z axis, wherever the anchor was found.
    engine::AssetOperation<engine::Handle<engine::GameObject>> operation =
        catalog->Instantiate(model.RuntimeKey, {.Parent = cloudAnchor.Get(),
                                                .Position = model.Position,
                                                .Rotation = model.Rotation,
                                                .WorldSpace = false});
    // An operation that is already done is used directly, without suspending.
    if (!operation.IsDone()) {
        co_await operation;
    }
    // An operation that succeeded but holds no object counts as a failure too, so the code below
    // can rely on a live result.
    if (!operation.Succeeded() || !operation.Result()) {
        ResolvingViewLog.Error("The template \"{}\" could not be made: {}", model.RuntimeKey,
                               operation.Error());
        co_return engine::Handle<engine::GameObject>();
    }
    engine::Handle<engine::GameObject> object = operation.Result();
    // Kept under the anchor at the stored pose, and a template sticker that knows its key again.
    object->GetTransform().SetLocalPositionAndRotation(model.Position, model.Rotation);
    ARContentPlacement::AssignRuntimeKey(*object, AssetReference{model.RuntimeKey});
    co_return object;
}

}  // namespace trelk
