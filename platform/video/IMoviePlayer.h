#pragma once
// The platform's full-screen movie player: hands a video to the phone's own player, which takes
// over the screen until the user closes it. Main thread; returns at once, reports nothing back.

#include <string>

namespace platform {

class IMoviePlayer {
public:
    virtual ~IMoviePlayer() = default;
    // `url` is "file://" + a path, or an http(s) address.
    virtual void PlayFullScreen(const std::string& url) = 0;
};

}  // namespace platform
