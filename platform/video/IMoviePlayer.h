#pragma once
// The platform's full-screen movie player: hands a video to the phone's own player, which takes
// over the screen until the user closes it. What the module may assume:
// - Main thread only.
// - PlayFullScreen returns at once and reports nothing back (not when the video ends, not when
//   the user closes the player); the module's frames keep running meanwhile.
// - It never throws; a video the player cannot play is the player's to show.

#include <string>

namespace platform {

class IMoviePlayer {
public:
    virtual ~IMoviePlayer() = default;
    // `url` is "file://" + a path, or an http(s) address.
    virtual void PlayFullScreen(const std::string& url) = 0;
};

}  // namespace platform
