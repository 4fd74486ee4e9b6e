#pragma once
// The asset catalogue service of the app-wide context: the catalogue over the build's asset pack
// (engine::AssetCatalog), its caching layer (engine::AssetCache), the downloader of remote content
// (bound as engine::IAssetDownloader only when a content server is given, on a client of the
// app-wide platform::IHttpClientFactory; without one, entries in bundles fail to load as not
// cached) and the release pass of TrelkUtils (UnusedAssetsRelease).
// CoreInstaller runs it at the managers step. The catalogue needs no graphics device: textures
// are made on the CPU and upload when first drawn, so the module starts without a GPU.

#include "engine/assets/AssetCatalog.h"
#include "engine/di/Installer.h"

#include <filesystem>
#include <optional>

namespace trelk {

// The asset pack the build generates (build/assets/pack): the catalogue folder of desktop runs
// and tests.
[[nodiscard]] std::filesystem::path DefaultAssetCatalogFolder();

// The asset pack whose settings folder `settingsFolder` is (<pack>/settings, as the pack
// generator lays it out: the folder above holds catalog.json), or nothing. A host that ships a
// pack names only its settings folder; its catalogue comes with it.
[[nodiscard]] std::optional<std::filesystem::path> AssetPackOfSettings(
    const std::filesystem::path& settingsFolder);

class AssetCatalogInstaller final : public engine::Installer {
public:
    explicit AssetCatalogInstaller(engine::AssetCatalogSettings settings)
        : _settings(std::move(settings)) {}

    // The catalogue is read when the context creates it: a folder without a usable catalog.json
    // fails the context with engine::AssetError naming the file.
    void InstallBindings(engine::DiContext& context) override;

private:
    engine::AssetCatalogSettings _settings;
};

}  // namespace trelk
