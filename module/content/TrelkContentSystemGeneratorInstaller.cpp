/*
 * Binds the content services into a dependency context and registers the installers that do so.
 * UseContent stores factories under wiring slots, so an installer is built only when its factory
 * is called, and its InstallBindings then adds the bindings. The generator is made by a factory
 * that resolves its settings and the asset service at that moment.
 */
#include "module/content/TrelkContentSystemGeneratorInstaller.h"

#include "engine/assets/AssetCatalog.h"
#include "engine/di/DiContext.h"
#include "module/content/CatalogContentAssets.h"
#include "module/content/ContentComponents.h"
#include "module/content/IActiveContentSystemSource.h"
#include "module/content/TrelkContentSystemGenerator.h"
#include "module/content/TrelkContentSystemSerializer.h"
#include "module/content/TrelkObjectLayeringSystem.h"
#include "module/core/WiringSlots.h"

namespace trelk {

void TrelkContentSystemGeneratorInstaller::InstallBindings(engine::DiContext& context) {
    if (_settings) {
        TrelkContentSystemGeneratorSettingsInstaller settings(*_settings);
        context.Install(settings);
    }
    context.BindSingle<CatalogContentAssets, IContentAssets>([](engine::Resolver& resolver) {
        auto& catalog = resolver.Resolve<engine::AssetCatalog>();
        // The content templates name these components; registering again replaces them.
        RegisterContentComponents(catalog.Components());
        return std::make_unique<CatalogContentAssets>(catalog);
    });
    context.BindSingle<TrelkContentSystemGenerator, ITrelkContentSystemGenerator,
                       engine::IInitializable, engine::IDisposable>(
        [&context](engine::Resolver& resolver) {
            return std::make_unique<TrelkContentSystemGenerator>(
                resolver.Resolve<TrelkContentSystemGeneratorSettings>(),
                resolver.Resolve<IContentAssets>(), context);
        });
}

void TrelkContentSerializerInstaller::InstallBindings(engine::DiContext& context) {
    context.BindSingle<TrelkContentSystemSerializer, ITrelkContentSystemSerializer>();
}

void TrelkObjectLayeringInstaller::InstallBindings(engine::DiContext& context) {
    // The dependency list follows the constructor's parameter order: the signal bus, then the
    // source of the active content system.
    context.BindSingle<TrelkObjectLayeringSystem>(
        engine::Deps<engine::SignalBus, IActiveContentSystemSource>{});
}

void UseContent() {
    SetWiring(WiringSlot::ArSceneServices, "content generator",
              []() -> std::unique_ptr<engine::Installer> {
                  return std::make_unique<TrelkContentSystemGeneratorInstaller>();
              });
    SetWiring(WiringSlot::CreationManagers, "content serializer",
              []() -> std::unique_ptr<engine::Installer> {
                  return std::make_unique<TrelkContentSerializerInstaller>();
              });
}

}  // namespace trelk
