/*
 * Tells whether a settings folder belongs to an asset pack, and binds the asset services into a
 * context. The bindings form a chain: the optional downloader feeds the catalogue, the catalogue
 * feeds the cache, and the cache feeds the release pass. The factories run when the context
 * creates the services, not while the bindings are installed.
 */
#include "module/core/AssetCatalogInstaller.h"

#include "engine/animation/AnimationComponents.h"
#include "engine/assets/AssetCache.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/async/MainThreadQueue.h"
#include "engine/di/DiContext.h"
#include "module/core/UnusedAssetsRelease.h"
#include "platform/http/HttpAssetDownloader.h"

#include <memory>
#include <stdexcept>

namespace trelk {

std::filesystem::path DefaultAssetCatalogFolder() {
    return std::filesystem::path(TRELK_ASSET_PACK_DIR);
}

std::optional<std::filesystem::path> AssetPackOfSettings(
    const std::filesystem::path& settingsFolder) {
    std::filesystem::path folder = settingsFolder.lexically_normal();
    // A trailing slash survives normalisation as an empty filename, and the parent would then be
    // the settings folder itself instead of the pack.
    if (!folder.has_filename()) {
        folder = folder.parent_path();  // "pack/settings/"
    }
    const std::filesystem::path pack = folder.parent_path();
    // With an error code, a path that cannot be examined counts as no pack instead of throwing.
    std::error_code error;
    if (folder.filename() != "settings" || pack.empty() ||
        !std::filesystem::is_regular_file(pack / "catalog.json", error)) {
        return std::nullopt;
    }
    return pack;
}

void AssetCatalogInstaller::InstallBindings(engine::DiContext& context) {
    // Bound before the catalogue, which holds it, so that it is destroyed after it.
    if (!_settings.RemoteBaseUrl.empty()) {
        context.BindSingle<platform::HttpAssetDownloader, engine::IAssetDownloader>(
            [](engine::Resolver& resolver) {
                // Looked up at creation, so the queue has to exist by then rather than at binding.
                engine::MainThreadQueue* queue = engine::MainThreadQueue::Current();
                if (queue == nullptr) {
                    throw std::logic_error(
                        "HttpAssetDownloader needs the main-thread queue of the runtime");
                }
                return std::make_unique<platform::HttpAssetDownloader>(
                    resolver.Resolve<platform::IHttpClientFactory>().CreateClient(*queue));
            });
    }
    // The factory captures this copy, not the installer, which CoreInstaller keeps as a local and
    // which may be gone when the catalogue is created.
    const engine::AssetCatalogSettings settings = _settings;
    context.BindSingle<engine::AssetCatalog>([settings](engine::Resolver& resolver) {
        auto catalog = std::make_unique<engine::AssetCatalog>(
            settings, resolver.TryResolve<engine::IAssetDownloader>());
        // The module's own components join when their subsystems start.
        engine::RegisterEngineComponents(catalog->Components());
        engine::RegisterAnimationComponents(catalog->Components());
        return catalog;
    });
    context.BindSingle<engine::AssetCache>(engine::Deps<engine::AssetCatalog>{});
    context.BindSingle<UnusedAssetsRelease>(engine::Deps<engine::AssetCache>{});
}

}  // namespace trelk
