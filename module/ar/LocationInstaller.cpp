/*
 * Registers one LocationServiceManager per app-wide context, built on first need from the settings
 * and whatever device services the context offers.
 */
#include "module/ar/LocationInstaller.h"

#include "engine/di/DiContext.h"
#include "module/ar/LocationServiceManager.h"
#include "module/core/WiringSlots.h"

namespace trelk {

namespace {

class LocationInstaller final : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) override {
        context.BindSingle<LocationServiceManager>([](engine::Resolver& resolver) {
            // Resolve is for what must be bound; TryResolve lets a build without location or
            // permission services still get a manager, with null pointers.
            return std::make_unique<LocationServiceManager>(
                resolver.Resolve<AppSettings>(), resolver.TryResolve<platform::ILocationService>(),
                resolver.TryResolve<platform::IPermissionService>());
        });
    }
};

}  // namespace

void UseLocation() {
    SetWiring(WiringSlot::AppLocation, "location", []() -> std::unique_ptr<engine::Installer> {
        return std::make_unique<LocationInstaller>();
    });
}

}  // namespace trelk
