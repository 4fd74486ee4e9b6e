#pragma once
// The prototype scene's hosting screen. Each time it starts to show it makes a hosting anchor: the
// anchor template one PersistentAnchorDistance in front of the camera under the screen centre,
// upright, with an anchor and an empty content system on it; then it hides the reticle, shows
// the hosting overlay, waits HostingDelaySeconds (game time) and hosts the anchor. A success shows
// the success overlay and has the prototype manager store the scene's template objects relative
// to the cloud anchor; a failure shows the failure overlay. Either way, and when the view has
// hidden, the hosting anchor object goes. The back button is usable except while hosting.
//
// Overlays switch with 0.25 s fades. While enabled the view listens to the hosting signals; when
// enabled its overlays start at alpha 0 (their objects active). A flow still waiting when the
// view hides or goes away stops without hosting.

#include "engine/async/Cancellation.h"
#include "engine/async/Task.h"
#include "engine/base/Connection.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Handle.h"
#include "module/core/TrelkSignals.h"
#include "module/ui/BaseUIView.h"
#include "module/ui/ViewGraphInitializer.h"

#include <cstdint>
#include <memory>

namespace engine {
class AssetCatalog;
class Button;
class CanvasGroup;
class GameObject;
class SignalBus;
}  // namespace engine
namespace platform {
class ArAnchor;
}

namespace trelk {

class ARFocalTarget;
class ArSessionHelper;
class CameraManager;
class IPersistentCloudAnchorsManager;
class ITrelkContentSystemGenerator;
class SurfaceCreationPrototypeManager;

class HostingView final : public BaseUIView, public engine::IInjectable {
public:
    HostingView() = default;
    ~HostingView() override;

    // The scene's content, given before the view is wired.
    void SetElements(engine::CanvasGroup* hostingOverlay,
                     engine::CanvasGroup* hostingSuccessOverlay,
                     engine::CanvasGroup* hostingFailedOverlay, engine::Button* backButton);
    // The cloud anchors manager, the event bus, CameraManager, ArSessionHelper, the prototype
    // manager, the content system generator and the asset catalogue (required); the reticle
    // when the scene has one.
    void Inject(engine::Resolver& resolver) override;

    // Catalogue key of the object made as the hosting anchor.
    AssetReference PersistentAnchorTemplate{"ARFocalTargetFound"};
    // Metres in front of the camera.
    float PersistentAnchorDistance = 1.0f;
    // Seconds between showing the hosting overlay and hosting.
    float HostingDelaySeconds = 10.0f;

    void StartHostingFlow();
    // Null until a flow has made it, and after it went.
    [[nodiscard]] engine::GameObject* PersistentAnchorObject() const {
        return _persistentAnchorObject.Get();
    }
    [[nodiscard]] platform::ArAnchor* SessionAnchor() const { return _sessionAnchor.Get(); }

    void ShowHostingOverlay();
    void ShowHostingSuccessOverlay();
    void ShowHostingFailedOverlay();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    engine::Task<void> StartHostingFlowAsync(std::shared_ptr<bool> alive,
                                             engine::CancellationToken token);
    // The object for the hosting anchor, placed; null when the camera or template is missing.
    engine::Task<engine::Handle<engine::GameObject>> GenerateHostingAnchor();
    engine::Task<void> GenerateTrelkContentSystemAsync();
    void OnCloudAnchorHostSuccess(
        const TrelkSignals::CloudAnchors::CloudAnchorHostSuccessSignal& signal);
    void OnCloudAnchorHostFailure(
        const TrelkSignals::CloudAnchors::CloudAnchorHostFailureSignal& signal);
    void OnViewHidden();
    void DestroyHostingAnchor();
    void Listen(bool on);
    void SetOverlays(float hosting, float success, float failed, bool back);

    engine::Handle<engine::CanvasGroup> _hostingOverlay;
    engine::Handle<engine::CanvasGroup> _hostingSuccessOverlay;
    engine::Handle<engine::CanvasGroup> _hostingFailedOverlay;
    engine::Handle<engine::Button> _backButton;
    IPersistentCloudAnchorsManager* _persistentCloudAnchorsManager = nullptr;
    engine::SignalBus* _signalBus = nullptr;
    CameraManager* _cameraManager = nullptr;
    ArSessionHelper* _arSessionHelper = nullptr;
    engine::Handle<ARFocalTarget> _arFocalTarget;
    SurfaceCreationPrototypeManager* _surfaceCreationPrototypeManager = nullptr;
    ITrelkContentSystemGenerator* _trelkContentSystemGenerator = nullptr;
    engine::AssetCatalog* _catalog = nullptr;
    engine::Handle<engine::GameObject> _persistentAnchorObject;
    engine::Handle<platform::ArAnchor> _sessionAnchor;
    engine::Connection _onHostSuccess;
    engine::Connection _onHostFailure;
    engine::Connection _showListener;
    engine::Connection _hiddenListener;
    // Cancelled when the view hides or goes: ends the flow that is waiting.
    std::unique_ptr<engine::CancellationTokenSource> _flow;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace trelk
