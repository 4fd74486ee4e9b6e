#pragma once
// Serves a folder of asset bundles at GET /bundles/{name}: the bundle files, the remote catalogue
// (catalog.json) and its hash (catalog.hash), which is what the asset catalogue's remote content
// asks for. Public, as a CDN's addresses are. A name is one plain file name of letters, digits,
// '.', '_' and '-' that does not start with '.', so no request can reach outside the folder;
// any other name is refused (400) before the folder is touched, a missing file is 404.
// Files are read per request, so a folder updated while the server runs is served as it is now.

#include "apps/trelk-devserver/RouteTable.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace trelk::devserver {

class AssetBundleService final : public IDevService {
public:
    explicit AssetBundleService(std::filesystem::path folder) : _folder(std::move(folder)) {}

    [[nodiscard]] std::string_view Name() const override { return "AssetBundles"; }
    void AddRoutes(RouteTable& routes) override;

    [[nodiscard]] static bool IsServableName(std::string_view name);
    [[nodiscard]] const std::filesystem::path& Folder() const { return _folder; }

private:
    std::filesystem::path _folder;
};

}  // namespace trelk::devserver
