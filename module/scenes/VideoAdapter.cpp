/*
 * Splits video support in two: VideoAdapter owns the recorder factory and movie player that
 * Services lends out, while UseVideoAdapter registers an installer for what scene video players
 * need app-wide. That installer binds one VideoPlayerSupport, which owns the download cache. Its
 * Initialize registers the video components and publishes the cache as the players' default, and
 * its Dispose withdraws it.
 */
#include "module/scenes/VideoAdapter.h"

#include "engine/assets/AssetCatalog.h"
#include "engine/di/DiContext.h"
#include "engine/di/Lifecycle.h"
#include "module/core/TrelkUtils.h"
#include "module/core/WiringSlots.h"
#include "module/networking/JsonRestClient.h"
#include "platform/video/DesktopMoviePlayer.h"
#include "platform/video/Mp4RecorderFactory.h"
#include "platform/video/VideoComponents.h"
#include "platform/video/VideoPlayer.h"
#include "platform/video/VideoSourceCache.h"

namespace trelk {

namespace {

std::filesystem::path VideosFolder() {
    return TrelkUtils::TemporaryCachePath() / "Videos";
}

// The app-wide part: the player's name in the catalogue's registry, and the cache players fetch
// through unless given another.
class VideoPlayerSupport final : public engine::IInitializable, public engine::IDisposable {
public:
    // Without a REST client no cache is made, and Initialize then publishes null as the default.
    VideoPlayerSupport(engine::AssetCatalog& catalog, JsonRestClient* rest) : _catalog(catalog) {
        if (rest != nullptr) {
            _cache = std::make_unique<platform::VideoSourceCache>(rest->DownloadClient(),
                                                                  VideosFolder() / "Remote");
        }
    }
    void Initialize() override {
        platform::RegisterVideoComponents(_catalog.Components());
        platform::VideoPlayer::SetDefaultSourceCache(_cache.get());
    }
    // The default is a raw pointer to the cache owned here, so it is cleared before the cache goes
    // and no player is handed a dangling one.
    void Dispose() override { platform::VideoPlayer::SetDefaultSourceCache(nullptr); }

private:
    engine::AssetCatalog& _catalog;
    std::unique_ptr<platform::VideoSourceCache> _cache;
};

class VideoAdapterInstaller final : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) override {
        context.BindSingle<VideoPlayerSupport>([](engine::Resolver& resolver) {
            // The catalogue is required, but the REST client is only tried for, so its absence
            // costs the cache and not the component registration.
            return std::make_unique<VideoPlayerSupport>(resolver.Resolve<engine::AssetCatalog>(),
                                                        resolver.TryResolve<JsonRestClient>());
        });
    }
};

}  // namespace

VideoAdapter::VideoAdapter()
    : _recorders(std::make_unique<platform::Mp4RecorderFactory>(VideosFolder)),
      _moviePlayer(std::make_unique<platform::DesktopMoviePlayer>()) {
}

// Defined here, where both service types are complete; the header only forward-declares them, and
// unique_ptr needs the full type to delete.
VideoAdapter::~VideoAdapter() = default;

platform::VideoServices VideoAdapter::Services() {
    return {_recorders.get(), _moviePlayer.get()};
}

void UseVideoAdapter() {
    SetWiring(WiringSlot::AppCapture, "video player", []() -> std::unique_ptr<engine::Installer> {
        return std::make_unique<VideoAdapterInstaller>();
    });
}

}  // namespace trelk
