#pragma once
// The video adapter of the running module: FFmpeg behind the interfaces the module records and
// plays through. The composition makes the default services (the MP4 recorder factory writing
// into the temporary cache's "Videos" folder, and the desktop movie player) unless its caller
// brings its own, and UseVideoAdapter puts into the app-wide context the video player's
// registration with the asset catalogue ("VideoPlayer", which the AR scenes' video view is
// made of) and the download cache through which the player fetches http(s) videos with the REST
// client's download client (so TLS settings stay in one place).

#include "platform/video/VideoServices.h"

#include <memory>

namespace platform {
class DesktopMoviePlayer;
class Mp4RecorderFactory;
}  // namespace platform

namespace trelk {

class VideoAdapter {
public:
    VideoAdapter();
    ~VideoAdapter();
    VideoAdapter(const VideoAdapter&) = delete;
    VideoAdapter& operator=(const VideoAdapter&) = delete;

    // Valid while this object lives.
    [[nodiscard]] platform::VideoServices Services();

private:
    std::unique_ptr<platform::Mp4RecorderFactory> _recorders;
    std::unique_ptr<platform::DesktopMoviePlayer> _moviePlayer;
};

// Adds the player's registration and download cache to the app-wide wiring; safe to call more
// than once.
void UseVideoAdapter();

}  // namespace trelk
