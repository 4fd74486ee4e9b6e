/*
 * Keeps a map from names to GifPlayer components that live on the images' objects. Play clears the
 * name's previous player, finds or adds a component on the image and starts the load. The handles
 * do not keep players alive, so lookups first prune the dead ones.
 */
#include "platform/gif/GifPlayers.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/RawImage.h"

#include <utility>

namespace platform {

GifPlayers::GifPlayers(IHttpClient* client) : _client(client) {
    // A null client leaves a default set by someone else in place.
    if (client != nullptr) {
        GifPlayer::SetDefaultHttpClient(client);
    }
}

GifPlayers::~GifPlayers() {
    for (auto& [name, player] : _players) {
        if (GifPlayer* alive = player.Get()) {
            alive->Clear();
        }
    }
    // Withdraws the default only if it is still this client; a later owner may have replaced it.
    if (_client != nullptr && GifPlayer::DefaultHttpClient() == _client) {
        GifPlayer::SetDefaultHttpClient(nullptr);
    }
}

IGifPlayer& GifPlayers::Play(std::string url, engine::RawImage& image, std::string playerName,
                             const GifDecodeSettings& settings) {
    Clear(playerName);
    engine::Handle<GifPlayer> player = image.GetComponent<GifPlayer>();
    if (!player) {
        player = image.GetGameObject().AddComponent<GifPlayer>();
    }
    player->SetTargetImage(&image);
    player->SetDecodeSettings(settings);
    if (_client != nullptr) {
        player->SetHttpClient(_client);
    }
    player->LoadUrl(std::move(url));
    // Taken before the handle is moved into the map.
    GifPlayer& result = *player;
    _players[std::move(playerName)] = std::move(player);
    return result;
}

bool GifPlayers::Clear(std::string_view playerName) {
    const auto found = _players.find(playerName);
    if (found == _players.end()) {
        return false;
    }
    GifPlayer* player = found->second.Get();
    // The entry goes even if its player is already destroyed; the result tells whether a living
    // one was cleared.
    _players.erase(found);
    if (player == nullptr) {
        return false;
    }
    player->Clear();
    return true;
}

IGifPlayer* GifPlayers::Find(std::string_view playerName) {
    // After pruning, a found entry has a living player.
    Prune();
    const auto found = _players.find(playerName);
    return found == _players.end() ? nullptr : found->second.Get();
}

int GifPlayers::Count() {
    Prune();
    return static_cast<int>(_players.size());
}

void GifPlayers::Prune() {
    std::erase_if(_players, [](const auto& entry) { return !entry.second; });
}

}  // namespace platform
