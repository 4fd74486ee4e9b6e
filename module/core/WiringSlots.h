#pragma once
// Places in the core's wiring where the subsystems above the core (networking, analytics,
// content, ...) add their installers. Those subsystems depend on the core, so the core cannot
// name them; instead the build that links a subsystem hands its installers in before the module
// starts (see each subsystem's Use* function), and the core runs them at their place:
//
//   AppNetworking      app-wide step 3: the REST client and NetworkingManager
//   AppSessionData     app-wide step 4: the session data managers; whoever fills it binds
//                      IActiveTrelkIdHolder (otherwise the core binds its plain holder)
//   AppCapture         app-wide step 4, before the asset catalogue: ScreenshotManager
//   AppLocation        app-wide step 4, after the asset catalogue: LocationServiceManager
//   AppAnalytics       app-wide step 5: the analytics services
//   ArSystems          every AR scene, after the AR session's components: the AR services both
//                      AR scenes share (the session helper, the scene's AR content)
//   CreationArSystems  "Creation", after the shared AR systems: the creation surface (reticle,
//                      placement, plane focus)
//   ArSceneServices    every AR scene, after its managers: services both AR scenes share
//                      (the content generator and its settings)
//   CreationManagers   "Creation", after the core's managers, in the order added
//   DiscoveryManagers  "Discovery", after the core's managers, in the order added
//
// Contributions are process-wide, like the scene registry, and keyed: setting a key again
// replaces its installer, an empty factory removes it, so a Use* function may run more than once.

#include "engine/di/Installer.h"

#include <functional>
#include <memory>
#include <string>

namespace engine {
class DiContext;
}

namespace trelk {

enum class WiringSlot {
    AppNetworking,
    AppSessionData,
    AppCapture,
    AppLocation,
    AppAnalytics,
    ArSystems,
    CreationArSystems,
    ArSceneServices,
    CreationManagers,
    DiscoveryManagers,
};

using InstallerFactory = std::function<std::unique_ptr<engine::Installer>()>;

// Adds, replaces (same key) or removes (empty factory) a contribution to `slot`.
void SetWiring(WiringSlot slot, const std::string& key, InstallerFactory factory);
[[nodiscard]] bool HasWiring(WiringSlot slot);
// Forgets every contribution (tests, or a process starting a differently wired module).
void ClearWiring();
// Runs the slot's installers in the order their keys were first added. A factory that makes
// nothing is a wiring fault: std::logic_error naming the slot and key.
void InstallWiring(WiringSlot slot, engine::DiContext& context);

}  // namespace trelk
