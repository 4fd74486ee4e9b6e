/*
 * Hands one packaged GIF to the player on the same object when the component starts. Start plays a
 * file path at once, after StaysInside has accepted it, or launches LoadAsset, which awaits the
 * catalogue and then passes the bytes on. The content folder is a static shared by all loaders, so
 * it has to be set before the loaders that depend on it start.
 */
#include "module/creation/LocalGifLoader.h"

#include "engine/assets/AssetCatalog.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "engine/scene/GameObject.h"
#include "module/core/AssetCatalogInstaller.h"
#include "platform/gif/IGifPlayer.h"

namespace trelk {

namespace {

const engine::Logger LocalGifLoaderLog("LocalGifLoader");

std::filesystem::path& Folder() {
    // The default is worked out on first use, not at program start, and a later set replaces it.
    static std::filesystem::path folder = DefaultAssetCatalogFolder();
    return folder;
}

// A relative path that stays inside the folder it is joined to.
bool StaysInside(const std::filesystem::path& relative) {
    // The root name is tested separately because on Windows a path such as "C:a.gif" has a drive
    // and yet is not absolute.
    if (relative.empty() || relative.is_absolute() || relative.has_root_name()) {
        return false;
    }
    // Whole path parts are compared, so "a..b.gif" passes, while "a/../b.gif" is refused even
    // though it would end up inside the folder.
    for (const std::filesystem::path& part : relative) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

}  // namespace

void LocalGifLoader::SetReadOnlyContentFolder(std::filesystem::path folder) {
    Folder() = std::move(folder);
}

const std::filesystem::path& LocalGifLoader::ReadOnlyContentFolder() {
    return Folder();
}

void LocalGifLoader::Inject(engine::Resolver& resolver) {
    _catalog = resolver.TryResolve<engine::AssetCatalog>();
}

void LocalGifLoader::Start() {
    if (loadType == GifLoadType::URL) {
        if (loadUrl.empty()) {
            return;
        }
        const std::filesystem::path relative(loadUrl);
        if (!StaysInside(relative)) {
            LocalGifLoaderLog.Warning(
                "Not playing {}: a packaged GIF's path must stay inside the content folder",
                loadUrl);
            return;
        }
        platform::IGifPlayer* player = GetComponent<platform::IGifPlayer>().Get();
        if (player == nullptr) {
            LocalGifLoaderLog.Warning("No GIF player beside the packaged GIF {}", loadUrl);
            return;
        }
        player->LoadUrl((ReadOnlyContentFolder() / relative).string());
        _loaded = true;
        return;
    }
    // The catalogue load is asynchronous, so HasLoaded can still be false after Start returns.
    engine::Forget(LoadAsset(), "LocalGifLoader");
}

engine::Task<void> LocalGifLoader::LoadAsset() {
    if (_catalog == nullptr) {
        // Objects the catalogue builds from templates are not injected: the running catalogue.
        _catalog = engine::AssetCatalog::Current();
    }
    if (_catalog == nullptr || gifToLoad.Key.empty()) {
        LocalGifLoaderLog.Warning("No packaged GIF to load on {}", GetGameObject().Name());
        co_return;
    }
    const engine::Handle<LocalGifLoader> self(this);
    // Copied to a local because the component, and gifToLoad with it, may be gone after the await.
    const std::string key = gifToLoad.Key;
    engine::AssetCatalog* catalog = _catalog;
    const engine::AssetOperation<std::shared_ptr<engine::BinaryAsset>> load =
        catalog->LoadAsset<engine::BinaryAsset>(key);
    co_await load;
    if (!self) {
        // The release is static and takes just the operation, so it works without the destroyed
        // component. Every path after the await releases the load once.
        engine::AssetCatalog::ReleaseToOrigin(load);
        co_return;
    }
    if (!load.Succeeded() || !load.Result()) {
        LocalGifLoaderLog.Warning("Could not load the packaged GIF {}: {}", key, load.Error());
        engine::AssetCatalog::ReleaseToOrigin(load);
        co_return;
    }
    platform::IGifPlayer* player = GetComponent<platform::IGifPlayer>().Get();
    if (player == nullptr) {
        LocalGifLoaderLog.Warning("No GIF player beside the packaged GIF {}", key);
    } else {
        player->LoadBytes(load.Result()->Bytes(), key);
        _loaded = true;
    }
    // The player holds its own copy of the bytes.
    engine::AssetCatalog::ReleaseToOrigin(load);
}

}  // namespace trelk
