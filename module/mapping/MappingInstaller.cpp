/*
 * Hooks mapping into the module at two points: a wiring slot gets a factory for the photosphere
 * installer, and the creation scene's definition gets a step that builds the mapping views.
 */
#include "module/mapping/MappingInstaller.h"

#include "module/core/TrelkConstants.h"
#include "module/core/TrelkModule.h"
#include "module/core/WiringSlots.h"
#include "module/mapping/MappingSceneObjects.h"
#include "module/mapping/PhotosphereInstaller.h"

#include <string>

#include <memory>

namespace trelk {

void UseMappingWiring() {
    SetWiring(WiringSlot::CreationManagers, "photosphere",
              [] { return std::make_unique<PhotosphereInstaller>(); });
}

void UseMapping(TrelkModule& module) {
    UseMappingWiring();
    // Appended to the steps already there, so call this once per module: a second call would add a
    // second build step.
    module.DefineScene(std::string(TrelkConstants::CreationSceneName))
        .objects.push_back([](engine::Scene&) { MappingObjects::Build(); });
}

}  // namespace trelk
