#include "module/analytics/AnalyticsInstaller.h"

#include "engine/base/ApplicationLifecycle.h"
#include "engine/di/DiContext.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/GameObject.h"
#include "module/analytics/AnalyticsManager.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/analytics/CustomFirebaseAnalyticsProvider.h"
#include "module/analytics/DesktopDeviceInfo.h"
#include "module/core/CoreInstaller.h"
#include "module/core/WiringSlots.h"

namespace trelk {

void AnalyticsInstaller::InstallBindings(engine::DiContext& context) {
    if (_deviceInfo) {
        DeviceInfoFactory factory = _deviceInfo;
        context.BindSingle<IDeviceInfo>([factory](engine::Resolver&) { return factory(); });
    } else {
        context.BindSingle<DesktopDeviceInfo, IDeviceInfo>();
    }
    context.BindSingle<AnalyticsManager, IAnalyticsManager>(
        [](engine::Resolver& resolver) -> AnalyticsManager* {
            auto& bus = resolver.Resolve<engine::SignalBus>();
            auto& lifecycle = resolver.Resolve<engine::ApplicationLifecycle>();
            auto& device = resolver.Resolve<IDeviceInfo>();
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

void UseAnalytics(AnalyticsInstaller::DeviceInfoFactory deviceInfo) {
    SetWiring(WiringSlot::AppAnalytics, "analytics",
              [deviceInfo = std::move(deviceInfo)]() -> std::unique_ptr<engine::Installer> {
                  return std::make_unique<AnalyticsInstaller>(deviceInfo);
              });
}

}  // namespace trelk
