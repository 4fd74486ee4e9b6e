#include "module/core/SceneInstallers.h"

#include "engine/di/DiContext.h"
#include "engine/scene/World.h"
#include "module/core/ArSceneMode.h"
#include "module/core/BootstrapManager.h"
#include "module/core/CameraManager.h"
#include "module/core/SettingsInstallers.h"
#include "module/core/WiringSlots.h"
#include "platform/ar/ArAnchorManager.h"
#include "platform/ar/ArCameraBackground.h"
#include "platform/ar/ArCameraManager.h"
#include "platform/ar/ArOcclusionManager.h"
#include "platform/ar/ArPlaneManager.h"
#include "platform/ar/ArPointCloudManager.h"
#include "platform/ar/ArRaycastManager.h"
#include "platform/ar/ArSession.h"
#include "platform/ar/ArSessionOrigin.h"

namespace trelk {

void BootstrapInstaller::InstallBindings(engine::DiContext& context) {
    context.BindSingle<BootstrapManager>(engine::Deps<INativeAPIManager>{});
}

void ARInstallerBase::InstallBindings(engine::DiContext& context) {
    // First, so the AR systems and managers can take the scene's camera as a collaborator.
    context.BindSingle<CameraManager>();
    if (const std::optional<AppMode> mode = SceneMode()) {
        context.BindSingle<ArSceneMode>([mode](engine::Resolver& resolver) {
            return std::make_unique<ArSceneMode>(resolver.Resolve<AppController>(), *mode);
        });
    }
    InstallARSystems(context);
    InstallManagers(context);
    InstallWiring(WiringSlot::ArSceneServices, context);
}

namespace {

// A platform component placed in the scene (inactive objects included), bound as it is; a scene
// built without it simply has no binding for it.
template <typename T>
void BindFound(engine::DiContext& context) {
    engine::World* world = engine::World::Current();
    if (world == nullptr) {
        return;
    }
    if (T* found = world->FindObjectOfType<T>(true).Get()) {
        context.BindInstance<T>(*found);
    }
}

}  // namespace

void ARInstallerBase::InstallARSystems(engine::DiContext& context) {
    BindFound<platform::ArSessionOrigin>(context);
    BindFound<platform::ArSession>(context);
    BindFound<platform::ArAnchorManager>(context);
    BindFound<platform::ArPlaneManager>(context);
    BindFound<platform::ArRaycastManager>(context);
    BindFound<platform::ArPointCloudManager>(context);
    BindFound<platform::ArOcclusionManager>(context);
    BindFound<platform::ArCameraManager>(context);
    BindFound<platform::ArCameraBackground>(context);
    // ArSessionHelper, the scene's AR content and (later) the cloud anchors manager.
    InstallWiring(WiringSlot::ArSystems, context);
}

void ARInstallerBase::InstallManagers(engine::DiContext& /*context*/) {
}

void CreationInstaller::InstallARSystems(engine::DiContext& context) {
    ARInstallerBase::InstallARSystems(context);
    // ARContentPlacement, ARFocalTarget and ARPlaneFocusManager.
    InstallWiring(WiringSlot::CreationArSystems, context);
}

void CreationInstaller::InstallManagers(engine::DiContext& context) {
    // Read by ARCreationManager, which joins here with the creation tools, publishing, the
    // serializer, layering and the photosphere recorder.
    ARCreationManagerSettingsInstaller settings(_settings);
    context.Install(settings);
    InstallWiring(WiringSlot::CreationManagers, context);
}

void DiscoveryInstaller::InstallManagers(engine::DiContext& context) {
    // ARDiscoveryManager joins here.
    InstallWiring(WiringSlot::DiscoveryManagers, context);
}

}  // namespace trelk
