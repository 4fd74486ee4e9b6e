/*
 * Binds the analytics services and offers their installer to the app-wide wiring. The manager's
 * factory gathers its dependencies and all providers, then creates the manager as a component on
 * its own scene object.
 */
#include "module/analytics/AnalyticsInstaller.h"

#include "engine/base/ApplicationLifecycle.h"
#include "engine/di/DiContext.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/GameObject.h"
#include "module/analytics/AnalyticsManager.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/analytics/CustomFirebaseAnalyticsProvider.h"
#include "module/core/CoreInstaller.h"
#include "module/core/WiringSlots.h"
#include "platform/device/IDeviceInfo.h"

namespace trelk {

void AnalyticsInstaller::InstallBindings(engine::DiContext& context) {
    context.BindSingle<AnalyticsManager, IAnalyticsManager>(
        [](engine::Resolver& resolver) -> AnalyticsManager* {
            auto& bus = resolver.Resolve<engine::SignalBus>();
            auto& lifecycle = resolver.Resolve<engine::ApplicationLifecycle>();
            auto& device = resolver.Resolve<platform::IDeviceInfo>();
            // Resolving the providers before the scene object is created means that a provider
            // that cannot be made leaves no half-built object behind.
            std::vector<IAnalyticsProvider*> providers = resolver.ResolveAll<IAnalyticsProvider>();
            return resolver.Resolve<AppSceneObjects>()
                .Create(std::string(AnalyticsManager::ObjectName))
                .AddComponent<AnalyticsManager>(bus, lifecycle, device, std::move(providers))
                .Get();
        });
    context.BindSingle<ArAnalyticsManager>(engine::Deps<IAnalyticsManager>{});
    context
        .BindSingle<CustomFirebaseAnalyticsProvider, IAnalyticsProvider>(
            engine::Deps<INativeAPIManager>{})
        .Lazy();
}

void UseAnalytics() {
    // Only the factory is stored here; the installer is made when the wiring runs it.
    SetWiring(WiringSlot::AppAnalytics, "analytics", []() -> std::unique_ptr<engine::Installer> {
        return std::make_unique<AnalyticsInstaller>();
    });
}

}  // namespace trelk
