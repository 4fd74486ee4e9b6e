#pragma once
// The prototype scene's resolving screen. Each time it starts to show it resolves the stored cloud
// anchor id (an empty one gives an error line and nothing else) behind the resolving overlay. On
// success the overlays fade out, the resolved overlay flashes (0.25 s in, 1 s shown, 0.25 s out),
// and then every stored template object is made from the asset catalogue under the resolved
// cloud anchor at its stored pose relative to it; on failure the failure overlay shows. Overlay
// fades take 0.25 s. While enabled it listens to the resolving signals; when enabled its
// resolving and resolved overlays start at alpha 0 (their objects active).

#include "engine/async/Task.h"
#include "engine/base/Connection.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Handle.h"
#include "module/ar/SurfaceCreationPrototypeManager.h"
#include "module/core/TrelkSignals.h"
#include "module/ui/BaseUIView.h"

#include <cstdint>
#include <memory>

namespace engine {
class AssetCatalog;
class CanvasGroup;
class GameObject;
class SignalBus;
class Transform;
}  // namespace engine

namespace trelk {

class ArSessionHelper;
class IPersistentCloudAnchorsManager;

class ResolvingView final : public BaseUIView, public engine::IInjectable {
public:
    static constexpr float ResolvedShownSeconds = 1.0f;

    ResolvingView() = default;
    ~ResolvingView() override;

    // The scene's content, given before the view is wired.
    void SetElements(engine::CanvasGroup* resolvingOverlay, engine::CanvasGroup* resolvedOverlay,
                     engine::CanvasGroup* resolvedFailureOverlay);
    // The event bus, the prototype manager, the cloud anchors manager and the asset catalogue
    // (required); ArSessionHelper when bound.
    void Inject(engine::Resolver& resolver) override;

    void StartResolving();
    // Makes every stored template object under `cloudAnchor`.
    void SpawnResolvedContent(engine::Transform& cloudAnchor);
    // One object under `cloudAnchor`; completes with it (empty when it could not be made).
    engine::Task<engine::Handle<engine::GameObject>> SpawnContent(
        ContentModel model, engine::Handle<engine::Transform> cloudAnchor);

    void ShowResolvingOverlay();
    void ShowResolvedFailureOverlay();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void OnCloudAnchorResolvedSuccess(
        const TrelkSignals::CloudAnchors::CloudAnchorResolveSuccessSignal& signal);
    void OnCloudAnchorResolveFailure(
        const TrelkSignals::CloudAnchors::CloudAnchorResolveFailureSignal& signal);
    void Listen(bool on);

    engine::Handle<engine::CanvasGroup> _resolvingOverlay;
    engine::Handle<engine::CanvasGroup> _resolvedOverlay;
    engine::Handle<engine::CanvasGroup> _resolvedFailureOverlay;
    engine::SignalBus* _signalBus = nullptr;
    SurfaceCreationPrototypeManager* _surfaceCreationPrototypeManager = nullptr;
    IPersistentCloudAnchorsManager* _persistentCloudAnchorsManager = nullptr;
    ArSessionHelper* _arSessionHelper = nullptr;
    engine::AssetCatalog* _catalog = nullptr;
    engine::Connection _onResolveSuccess;
    engine::Connection _onResolveFailure;
    engine::Connection _showListener;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace trelk
