#include "module/core/SceneInstallers.h"

#include "engine/di/DiContext.h"
#include "module/core/BootstrapManager.h"
#include "module/core/CameraManager.h"
#include "module/core/SettingsInstallers.h"
#include "module/core/WiringSlots.h"

namespace trelk {

void BootstrapInstaller::InstallBindings(engine::DiContext& context) {
    context.BindSingle<BootstrapManager>(engine::Deps<INativeAPIManager>{});
}

void ARInstallerBase::InstallBindings(engine::DiContext& context) {
    // First, so the AR systems and managers can take the scene's camera as a collaborator.
    context.BindSingle<CameraManager>();
    InstallARSystems(context);
    InstallManagers(context);
    InstallWiring(WiringSlot::ArSceneServices, context);
}

void ARInstallerBase::InstallARSystems(engine::DiContext& /*context*/) {
    // The AR session's components, ArSessionHelper and PersistentCloudAnchorsManager join here.
}

void ARInstallerBase::InstallManagers(engine::DiContext& /*context*/) {
}

void CreationInstaller::InstallARSystems(engine::DiContext& context) {
    ARInstallerBase::InstallARSystems(context);
    // ARContentPlacement, ARFocalTarget and ARPlaneFocusManager join here.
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
