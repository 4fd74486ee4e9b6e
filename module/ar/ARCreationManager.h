#pragma once
// The creation scene's surface flow: it starts the scene with detection off, switches plane
// detection and the point cloud on when the scanning view is shown, turns the first tap (aimed
// with the reticle, not at the touch position) into the session anchor under which the whole
// trelk is built, and then closes scanning for good: detection off, planes faded out, reticle
// locked, creation tools shown. Only one session anchor is made per scene. The scene's context
// owns it and ticks it; taps come from the frame's input hub snapshot.

#include "engine/base/Connection.h"
#include "engine/di/Lifecycle.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/Handle.h"
#include "engine/ui/UiEvent.h"
#include "module/core/Settings.h"
#include "module/core/TrelkSignals.h"

#include <string>

namespace engine {
class Camera;
}
namespace platform {
class ArAnchor;
class ArPlaneManager;
class ArPointCloudManager;
}  // namespace platform

namespace trelk {

class AppController;
class ARFocalTarget;
class ArAnalyticsManager;
class ArSessionHelper;
class CameraManager;

class ARCreationManager final : public engine::IInitializable,
                                public engine::IDisposable,
                                public engine::ITickable {
public:
    // The managers and the reticle may be missing (a scene without them).
    ARCreationManager(engine::SignalBus& signalBus, platform::ArPlaneManager* arPlaneManager,
                      platform::ArPointCloudManager* arPointCloudManager,
                      AppController& appController, ArSessionHelper& arSessionHelper,
                      ARFocalTarget* arFocalTarget, const ARCreationManagerSettings& settings,
                      ArAnalyticsManager& arAnalyticsManager, CameraManager& cameraManager);
    ~ARCreationManager() override;

    void Initialize() override;
    void Dispose() override;
    // Looks for the tap that makes the session anchor.
    void Tick() override;

    // Null until the user has tapped on a plane.
    [[nodiscard]] platform::ArAnchor* SessionAnchor() const { return _sessionAnchor.Get(); }
    // Plane detection (planes shown or hidden with it) and the point cloud on or off.
    void SetAREnabled(bool state);

private:
    void OnAppInitViewHidden();
    void OnViewGraphEvent(const std::string& eventName);
    void CreateSessionAnchor();

    engine::SignalBus& _signalBus;
    platform::ArPlaneManager* _arPlaneManager;
    platform::ArPointCloudManager* _arPointCloudManager;
    AppController& _appController;
    ArSessionHelper& _arSessionHelper;
    engine::Handle<ARFocalTarget> _arFocalTarget;
    ARCreationManagerSettings _settings;
    ArAnalyticsManager& _arAnalyticsManager;
    CameraManager& _cameraManager;
    engine::Handle<engine::Camera> _mainCamera;
    engine::Handle<platform::ArAnchor> _sessionAnchor;
    bool _sessionAnchorMade = false;
    engine::Connection _graphListener;
    engine::Connection _initViewHidden;
};

}  // namespace trelk
