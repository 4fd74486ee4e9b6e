/*
 * Registers how the networking objects are built and offers the two installers to the app's
 * wiring. The manager's factory pulls in the configuration, the REST client, the signal bus and a
 * popup presenter; the client's factory pulls in the HTTP factory and the current main-thread
 * queue.
 */
#include "module/networking/NetworkingInstaller.h"

#include "engine/async/MainThreadQueue.h"
#include "engine/di/DiContext.h"
#include "engine/di/SignalBus.h"
#include "module/core/CoreInstaller.h"
#include "module/core/IActiveTrelkIdHolder.h"
#include "module/core/ProjectConfigurationManager.h"
#include "module/core/WiringSlots.h"
#include "module/networking/IPopupPresenter.h"
#include "module/networking/JsonRestClient.h"
#include "module/networking/NetworkingManager.h"
#include "module/networking/ScenePopupPresenter.h"
#include "module/networking/TrelkDataManager.h"
#include "module/networking/UserDataManager.h"
#include "platform/http/IHttpClient.h"

#include <memory>
#include <stdexcept>

namespace trelk {

void NetworkingInstaller::InstallBindings(engine::DiContext& context) {
    // Resolves JsonRestClient, which is bound further down, so this factory must not run before
    // InstallBindings has finished.
    context.BindSingle<NetworkingManager>([](engine::Resolver& resolver) {
        auto& configuration = resolver.Resolve<ProjectConfigurationManager>();
        auto& restClient = resolver.Resolve<JsonRestClient>();
        auto& bus = resolver.Resolve<engine::SignalBus>();
        // A presenter the view shell binds wins over the scene's popup database.
        IPopupPresenter* popups = resolver.TryResolve<IPopupPresenter>();
        if (popups == nullptr) {
            popups = &resolver.Resolve<ScenePopupPresenter>();
        }
        return std::make_unique<NetworkingManager>(configuration, restClient, bus, popups);
    });
    // Bound under its own type only, so that a view shell can bind IPopupPresenter.
    context.BindSingle<ScenePopupPresenter>();
    context.BindSingle<JsonRestClient>([](engine::Resolver& resolver) {
        engine::MainThreadQueue* queue = engine::MainThreadQueue::Current();
        // Looked up when the factory runs, not when the binding is made. The client takes the
        // queue by reference, so a missing one has to stop here.
        if (queue == nullptr) {
            throw std::logic_error("JsonRestClient needs the main-thread queue of the runtime");
        }
        return std::make_unique<JsonRestClient>(*queue,
                                                resolver.Resolve<platform::IHttpClientFactory>());
    });
}

void SessionDataInstaller::InstallBindings(engine::DiContext& context) {
    context.BindSingle<UserDataManager>();
    context.BindSingle<TrelkDataManager, IActiveTrelkIdHolder>();
}

// Each slot receives a function rather than an installer, so every call of it makes a new
// installer owned by the caller.
void UseNetworking() {
    SetWiring(WiringSlot::AppNetworking, "networking", []() -> std::unique_ptr<engine::Installer> {
        return std::make_unique<NetworkingInstaller>();
    });
    SetWiring(WiringSlot::AppSessionData, "session data", []() -> std::unique_ptr<engine::Installer> {
        return std::make_unique<SessionDataInstaller>();
    });
}

}  // namespace trelk
