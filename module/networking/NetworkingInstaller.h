#pragma once
// The networking services of the app-wide context, at their two steps of the core's wiring:
//   - NetworkingInstaller (networking step): NetworkingManager, then JsonRestClient, and the
//     ScenePopupPresenter. The REST client makes its HTTP clients with the app-wide
//     platform::IHttpClientFactory (TrelkModuleOptions::Http) and answers on the main-thread
//     queue current when the context is built; the manager shows popups through the
//     IPopupPresenter the view shell binds, or else through the popup database of the scene on
//     screen.
//   - SessionDataInstaller (managers step): UserDataManager, then TrelkDataManager, which is also
//     the core's IActiveTrelkIdHolder.
// Needs the bus and ProjectConfigurationManager from the core's wiring.

#include "engine/di/Installer.h"

namespace trelk {

class NetworkingInstaller final : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) override;
};

class SessionDataInstaller final : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) override;
};

// Hands both installers to the core's app-wide wiring, which runs them at their steps. Call once
// before the module starts, in the build that links networking.
void UseNetworking();

}  // namespace trelk
