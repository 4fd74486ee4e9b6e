#pragma once
// Puts the view shell into the module's AR scenes, for the builds that link it (call before
// TrelkModule::Start):
//   - each of "Creation" and "Discovery" gets a screen canvas "ViewShell" with its init view
//     (AppInitView, loading the scene's flow graph), its popup database (with the exit popup in
//     the creation scene) and the back button;
//   - the creation scene gets the scene's SoundManager, bound in its context as found there; it
//     plays through the app-wide audio output the entry point gives (TrelkModuleOptions::Audio).
// The init view's IArSessionReset is the AR session helper, which the AR subsystem binds.

#include "module/core/TrelkModule.h"

#include <functional>
#include <string>

namespace engine {
class Button;
class GameObject;
}  // namespace engine

namespace trelk {

class AppInitView;

struct ViewShellOptions {
    // Catalogue keys of the scenes' flow graphs (JSON assets).
    std::string CreationGraphKey = "CreationViewGraph";
    std::string DiscoveryGraphKey = "DiscoveryViewGraph";
    // Asset key of the clip played after content has been placed.
    std::string ContentPlacementSfx = "ContentPlacementSfx";
    // Puts the discovery scene's init view on its object; empty: a plain AppInitView.
    std::function<AppInitView&(engine::GameObject&)> DiscoveryInitView;
};

void UseViewShell(TrelkModule& module, ViewShellOptions options = {});

// A button under `parent` with its label in a child "<name>Label": the built popups' buttons.
engine::Button& AddLabelledButton(engine::GameObject& parent, const std::string& name,
                                  const std::string& label);

// Object names, for runners and tests that look the pieces up.
namespace ViewShellObjects {
inline constexpr const char* Canvas = "ViewShell";
inline constexpr const char* InitView = "AppInitView";
inline constexpr const char* Popups = "Popups";
inline constexpr const char* BackButton = "BackButton";
inline constexpr const char* SoundManager = "SoundManager";
}  // namespace ViewShellObjects

}  // namespace trelk
