#pragma once
// The analytics services of the app-wide context, in their order: the lifecycle events and the
// device source they report from, AnalyticsManager (a component on its own app-wide object),
// ArAnalyticsManager, and IAnalyticsProvider bound to CustomFirebaseAnalyticsProvider (made when
// the manager first asks for its providers). Needs the bus, AppSceneObjects and INativeAPIManager
// from the core's wiring.

#include "engine/di/Installer.h"
#include "module/analytics/IDeviceInfo.h"

#include <functional>
#include <memory>

namespace trelk {

class AnalyticsInstaller final : public engine::Installer {
public:
    // Makes the device source of this build. Empty: the desktop one that reads the running system.
    using DeviceInfoFactory = std::function<std::unique_ptr<IDeviceInfo>()>;

    explicit AnalyticsInstaller(DeviceInfoFactory deviceInfo = {})
        : _deviceInfo(std::move(deviceInfo)) {}

    void InstallBindings(engine::DiContext& context) override;

private:
    DeviceInfoFactory _deviceInfo;
};

// Hands the analytics installer to the core's app-wide wiring, which runs it at its step. Call
// once before the module starts, in the build that links analytics.
void UseAnalytics(AnalyticsInstaller::DeviceInfoFactory deviceInfo = {});

}  // namespace trelk
