#pragma once
// The analytics services of the app-wide context, in their order: AnalyticsManager (a component on its own app-wide object),
// ArAnalyticsManager, and IAnalyticsProvider bound to CustomFirebaseAnalyticsProvider (made when
// the manager first asks for its providers). Needs the bus, AppSceneObjects and INativeAPIManager
// from the core's wiring, and the platform::IDeviceInfo the entry point gives
// (TrelkModuleOptions::DeviceInfo), which the lifecycle and device events report from.

#include "engine/di/Installer.h"
namespace trelk {

class AnalyticsInstaller final : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) override;
};

// Hands the analytics installer to the core's app-wide wiring, which runs it at its step. Call
// once before the module starts, in the build that links analytics.
void UseAnalytics();

}  // namespace trelk
