/*
 * Puts GIF playback and a sticker client into the app-wide wiring. UseGifAdapter copies the
 * module's settings into a platform struct and leaves a factory in a wiring slot; the installer
 * which that factory makes binds three services, each built from what the resolver supplies.
 */
#include "module/scenes/GifAdapter.h"

#include "engine/assets/AssetCatalog.h"
#include "engine/di/DiContext.h"
#include "engine/di/Lifecycle.h"
#include "module/core/TrelkModule.h"
#include "module/core/WiringSlots.h"
#include "module/networking/JsonRestClient.h"
#include "platform/gif/GifComponents.h"
#include "platform/gif/GifPlayers.h"
#include "platform/gif/GiphyClient.h"

namespace trelk {

namespace {

// The players' registry entry, made once the catalogue exists.
class GifPlayerSupport final : public engine::IInitializable {
public:
    explicit GifPlayerSupport(engine::AssetCatalog& catalog) : _catalog(catalog) {}
    void Initialize() override {
        // The registry is asked first, so a catalogue that already knows this name is left as it
        // is.
        if (!_catalog.Components().Contains("GifPlayer")) {
            platform::RegisterGifComponents(_catalog.Components());
        }
    }

private:
    engine::AssetCatalog& _catalog;
};

class GifAdapterInstaller final : public engine::Installer {
public:
    explicit GifAdapterInstaller(platform::GiphySettings giphy) : _giphy(std::move(giphy)) {}

    void InstallBindings(engine::DiContext& context) override {
        context.BindSingle<GifPlayerSupport>([](engine::Resolver& resolver) {
            return std::make_unique<GifPlayerSupport>(resolver.Resolve<engine::AssetCatalog>());
        });
        context.BindSingle<platform::GifPlayers, platform::IGifPlayers>(
            [](engine::Resolver& resolver) {
                // A context without a REST client yields null here, and the players then get a
                // null download client. The sticker client below uses Resolve instead, because it
                // needs a reference.
                JsonRestClient* rest = resolver.TryResolve<JsonRestClient>();
                return std::make_unique<platform::GifPlayers>(
                    rest != nullptr ? &rest->DownloadClient() : nullptr);
            });
        context.BindSingle<platform::GiphyClient, platform::IGiphyClient>(
            [giphy = _giphy](engine::Resolver& resolver) {
                return std::make_unique<platform::GiphyClient>(
                    resolver.Resolve<JsonRestClient>().DownloadClient(), giphy);
            });
    }

private:
    platform::GiphySettings _giphy;
};

}  // namespace

void UseGifAdapter(const TrelkModule& module) {
    const ModuleSettings& settings = module.Settings();
    const GiphySettings& from = settings.Giphy;
    platform::GiphySettings giphy;
    // The path is joined as plain text, so the server address is expected without a trailing
    // slash. A base address from the settings is used exactly as given.
    giphy.BaseUrl =
        from.BaseAddress.empty() ? settings.Project.ServerAddress + "/giphy/v1/" : from.BaseAddress;
    giphy.ApiKey = from.ApiKey;
    giphy.Limit = from.Limit;
    giphy.Offset = from.Offset;
    giphy.Rating = from.Rating;
    giphy.Language = from.Language;
    // The factory holds its own copy of the settings, so it needs nothing from this call's stack
    // when it runs later.
    SetWiring(WiringSlot::AppCapture, "gif player",
              [giphy]() -> std::unique_ptr<engine::Installer> {
                  return std::make_unique<GifAdapterInstaller>(giphy);
              });
}

}  // namespace trelk
