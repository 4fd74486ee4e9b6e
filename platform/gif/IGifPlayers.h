#pragma once
// Named GIF players: play an address into a UI image under a name, and clear a player by that
// name (the trending panel names each preview after its list item and clears them all when the
// list goes). What the module may assume of it:
// - Main thread only. Play returns the player at once; its events come later (IGifPlayer.h).
// - A name is one player: playing again under a name first clears the player that had it.
// - Clear stops exactly the named player; a name that is not playing is no error.
// - A player whose object is destroyed drops out of the names by itself.

#include "platform/gif/IGifPlayer.h"

#include <string>
#include <string_view>

namespace engine {
class RawImage;
}

namespace platform {

class IGifPlayers {
public:
    virtual ~IGifPlayers() = default;

    // The player (on `image`'s object) now loading `url` into `image`.
    virtual IGifPlayer& Play(std::string url, engine::RawImage& image, std::string playerName,
                             const GifDecodeSettings& settings) = 0;
    // Returns whether a player had the name.
    virtual bool Clear(std::string_view playerName) = 0;
    [[nodiscard]] virtual IGifPlayer* Find(std::string_view playerName) = 0;
    // Players playing under a name now.
    [[nodiscard]] virtual int Count() = 0;
};

}  // namespace platform
