/*
 * Registers the creation scene's managers with the dependency container and adds the tools' canvas
 * to that scene. UseCreationTools only records what is to happen: a factory for the installer and
 * a callback that builds the canvas. The managers are made later still, by the factories
 * InstallBindings binds.
 */
#include "module/creation/CreationToolsInstaller.h"

#include "engine/di/DiContext.h"
#include "engine/input/GestureLayer.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/content/ITrelkContentSystemGenerator.h"
#include "module/content/TrelkContentSystemGeneratorInstaller.h"
#include "module/core/CameraManager.h"
#include "module/core/TrelkConstants.h"
#include "module/core/TrelkModule.h"
#include "module/core/WiringSlots.h"
#include "module/creation/CreationSceneObjects.h"
#include "module/creation/CreationToolsManager.h"
#include "module/creation/TrelkObjectManipulationManager.h"
#include "module/creation/TrelkTextToolManager.h"
#include "module/networking/TrelkDataManager.h"

namespace trelk {

void CreationToolsInstaller::InstallBindings(engine::DiContext& context) {
    // The gesture layer is optional here: TryResolve lets the manager be made without one, while
    // the other three dependencies are required.
    context.BindSingle<TrelkObjectManipulationManager>([](engine::Resolver& resolver) {
        return std::make_unique<TrelkObjectManipulationManager>(
            resolver.Resolve<CameraManager>(), resolver.Resolve<engine::SignalBus>(),
            resolver.Resolve<ArAnalyticsManager>(), resolver.TryResolve<engine::GestureLayer>());
    });
    context.BindSingle<CreationToolsManager, ICreationToolsManager, IActiveContentSystemSource,
                       IActiveContentQuery>([](engine::Resolver& resolver) {
        // Resolves the manipulation manager bound just above, so both share that one instance; the
        // remaining arguments must be bound elsewhere.
        return std::make_unique<CreationToolsManager>(
            resolver.Resolve<engine::SignalBus>(), resolver.Resolve<TrelkDataManager>(),
            resolver.Resolve<ITrelkContentSystemGenerator>(), resolver.Resolve<CameraManager>(),
            resolver.Resolve<TrelkObjectManipulationManager>(),
            resolver.Resolve<ArAnalyticsManager>());
    });
    context.BindSingle<TrelkTextToolManager>(engine::Deps<engine::SignalBus>{});
    TrelkObjectLayeringInstaller layering;
    context.Install(layering);
}

void UseCreationTools(TrelkModule& module) {
    SetWiring(WiringSlot::CreationManagers, "creation tools",
              []() -> std::unique_ptr<engine::Installer> {
                  return std::make_unique<CreationToolsInstaller>();
              });
    // Appends to the scene's object steps instead of replacing them, so steps added by others
    // stay; a second call would build a second canvas.
    module.DefineScene(std::string(TrelkConstants::CreationSceneName))
        .objects.push_back([](engine::Scene& /*scene*/) { CreationObjects::Build(); });
}

}  // namespace trelk
