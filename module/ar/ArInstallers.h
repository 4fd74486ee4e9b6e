#pragma once
// The AR subsystem's place in the module's wiring (call UseAr before the module starts):
//   - every AR scene's AR systems: ArSessionHelper (also the init view's IArSessionReset) and
//     the scene's AR content (plane and point-cloud visuals), from the session components the
//     core binds;
//   - the creation scene's AR systems: the reticle found in the scene, ARContentPlacement and
//     ARPlaneFocusManager; among its managers ARCreationManager;
//   - the cloud anchors in every AR scene (CloudAnchorsInstaller.h);
//   - the surface-creation prototype scene (SurfaceCreationPrototypeInstaller.h);
//   - the scene objects: the reticle "ARFocalTarget" in "Creation", and the scene component
//     CloudAnchorServiceManager in both AR scenes.

#include "engine/di/Installer.h"

namespace trelk {

class TrelkModule;

class ArSystemsInstaller final : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) override;
};

class CreationArSystemsInstaller final : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) override;
};

// ARCreationManager, among the creation scene's managers.
class ArCreationManagersInstaller final : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) override;
};

// The reticle found in the scene (when there is one) and ARContentPlacement: what the creation and
// prototype scenes share of the creation surface.
void BindReticleAndPlacement(engine::DiContext& context);

void UseAr(TrelkModule& module);
// The wiring part of UseAr alone (tests that build their own contexts).
void UseArWiring();
// The scene objects part: what UseAr adds to each AR scene's objects.
void BuildArSceneObjects(bool creation);

namespace ArObjects {
inline constexpr const char* FocalTarget = "ARFocalTarget";
inline constexpr const char* CloudAnchorService = "CloudAnchorServiceManager";
}  // namespace ArObjects

}  // namespace trelk
