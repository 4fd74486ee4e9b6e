#pragma once
// The named GIF players (IGifPlayers.h has the contract) on GifPlayer components: a name maps
// to the player on the image's object, held by a weak handle. Owns nothing of the scene. The
// HTTP client given here becomes the default one of every GifPlayer while this lives (players in
// templates find none of their own).

#include "engine/scene/Handle.h"
#include "platform/gif/GifPlayer.h"
#include "platform/gif/IGifPlayers.h"

#include <map>
#include <string>
#include <string_view>

namespace platform {

class IHttpClient;

class GifPlayers final : public IGifPlayers {
public:
    // `client` may be null (then only paths and file:// addresses play).
    explicit GifPlayers(IHttpClient* client = nullptr);
    ~GifPlayers() override;
    GifPlayers(const GifPlayers&) = delete;
    GifPlayers& operator=(const GifPlayers&) = delete;

    IGifPlayer& Play(std::string url, engine::RawImage& image, std::string playerName,
                     const GifDecodeSettings& settings) override;
    bool Clear(std::string_view playerName) override;
    [[nodiscard]] IGifPlayer* Find(std::string_view playerName) override;
    [[nodiscard]] int Count() override;

private:
    void Prune();

    IHttpClient* _client;
    std::map<std::string, engine::Handle<GifPlayer>, std::less<>> _players;
};

}  // namespace platform
