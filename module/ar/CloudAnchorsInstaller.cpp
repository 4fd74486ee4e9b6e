/*
 * Binds what cloud anchors need in an AR scene: the client found in the current world, then the
 * manager as a single built by a factory that asks the resolver for its collaborators.
 * UseCloudAnchorsWiring hands over a function that makes the installer, not an installer.
 */
#include "module/ar/CloudAnchorsInstaller.h"

#include "engine/di/DiContext.h"
#include "engine/scene/World.h"
#include "engine/ui/LocalizationTable.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/ar/PersistentCloudAnchorsManager.h"
#include "module/core/Settings.h"
#include "module/core/WiringSlots.h"
#include "platform/anchors/ICloudAnchorClient.h"
#include "platform/ar/ArAnchorManager.h"
#include "platform/ar/ArSession.h"

#include <memory>

namespace trelk {

void CloudAnchorsInstaller::InstallBindings(engine::DiContext& context) {
    if (engine::World* world = engine::World::Current()) {
        // With no current world or no client in it the binding is skipped, which the manager's
        // factory allows for by asking with TryResolve.
        if (platform::ICloudAnchorClient* client =
                world->FindObjectOfType<platform::ICloudAnchorClient>(true).Get()) {
            context.BindInstance<platform::ICloudAnchorClient>(*client);
        }
    }
    context.BindSingle<PersistentCloudAnchorsManager, IPersistentCloudAnchorsManager>(
        [](engine::Resolver& resolver) {
            // The bus, settings and analytics come through Resolve, so they must be bound by the
            // time this factory runs.
            return std::make_unique<PersistentCloudAnchorsManager>(
                resolver.TryResolve<platform::ArAnchorManager>(),
                resolver.TryResolve<platform::ICloudAnchorClient>(),
                resolver.TryResolve<platform::ArSession>(), resolver.Resolve<engine::SignalBus>(),
                resolver.Resolve<AppSettings>(), resolver.Resolve<ArAnalyticsManager>(),
                resolver.TryResolve<engine::LocalizationTable>());
        });
}

void UseCloudAnchorsWiring() {
    SetWiring(WiringSlot::ArSystems, "cloud anchors",
              [] { return std::make_unique<CloudAnchorsInstaller>(); });
}

}  // namespace trelk
