#include "module/content/TrelkContentSystemGeneratorInstaller.h"

#include "engine/assets/AssetCatalog.h"
#include "engine/di/DiContext.h"
#include "module/content/CatalogContentAssets.h"
#include "module/content/IActiveContentSystemSource.h"
#include "module/content/TrelkContentSystemGenerator.h"
#include "module/content/TrelkContentSystemSerializer.h"
#include "module/content/TrelkObjectLayeringSystem.h"

namespace trelk {

void TrelkContentSystemGeneratorInstaller::InstallBindings(engine::DiContext& context) {
    TrelkContentSystemGeneratorSettingsInstaller settings(_settings);
    context.Install(settings);
    context.BindSingle<CatalogContentAssets, IContentAssets>([](engine::Resolver& resolver) {
        return std::make_unique<CatalogContentAssets>(resolver.Resolve<engine::AssetCatalog>());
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
    context.BindSingle<TrelkObjectLayeringSystem>(
        engine::Deps<engine::SignalBus, IActiveContentSystemSource>{});
}

}  // namespace trelk
