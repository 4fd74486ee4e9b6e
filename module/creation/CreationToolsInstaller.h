#pragma once
// The creation tools' place in the core's wiring: in "Creation" (WiringSlot::CreationManagers)
// TrelkObjectManipulationManager, CreationToolsManager (also bound as ICreationToolsManager,
// IActiveContentSystemSource and IActiveContentQuery, so the buttons, the layering service and
// the back button all reach the one holder of the active content) and the layering service; and
// the creation tools' canvas among the scene's objects (CreationSceneObjects.h).

#include "engine/di/Installer.h"

namespace trelk {

class TrelkModule;

class CreationToolsInstaller final : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) override;
};

// Adds the installer to the core's wiring and the canvas to the creation scene's objects; call
// once per module, before it starts.
void UseCreationTools(TrelkModule& module);

}  // namespace trelk
