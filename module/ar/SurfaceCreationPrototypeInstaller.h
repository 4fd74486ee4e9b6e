#pragma once
// The surface-creation prototype scene: a creation kept on the device, hosted and resolved again
// without the backend or the host app. Its wiring (SurfaceCreationPrototypeInstaller) is the
// AR scenes' base with the reticle and content placement as extra AR systems, and the scene's
// sound manager and SurfaceCreationPrototypeManager as its managers.
//
// Its objects: the AR session's, the reticle "ARFocalTarget", the "SoundManager", and a screen
// canvas "PrototypeUI" with the menu (HostResolveMenuView: buttons "Place", "Host", "Resolve",
// "ClearHostedData"), the HostingView and the ResolvingView (each with its overlays and a
// "Back" button that returns to the menu). "Place" puts PlacedTemplate where the reticle aims.

#include "engine/di/Installer.h"
#include "module/core/SceneInstallers.h"

#include <string_view>

namespace trelk {

class TrelkModule;

class SurfaceCreationPrototypeInstaller final : public ARInstallerBase {
protected:
    void InstallARSystems(engine::DiContext& context) override;
    void InstallManagers(engine::DiContext& context) override;
};

namespace PrototypeObjects {
inline constexpr std::string_view SceneName = "SurfaceCreationPrototype";
inline constexpr const char* Canvas = "PrototypeUI";
inline constexpr const char* Menu = "HostResolveMenuView";
inline constexpr const char* Hosting = "HostingView";
inline constexpr const char* Resolving = "ResolvingView";
inline constexpr const char* PlaceButton = "Place";
inline constexpr const char* HostButton = "Host";
inline constexpr const char* ResolveButton = "Resolve";
inline constexpr const char* ClearButton = "ClearHostedData";
inline constexpr const char* BackButton = "Back";
// The template the "Place" button puts into the world.
inline constexpr const char* PlacedTemplate = "TemplateBox";
}  // namespace PrototypeObjects

// Puts the prototype scene into the module's scene registry (UseAr calls it).
void UseSurfaceCreationPrototype(TrelkModule& module);

}  // namespace trelk
