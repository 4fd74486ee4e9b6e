/*
 * Keeps each address in full in _played, while the log gets what AddressForMessages returns for
 * it.
 */
#include "platform/video/DesktopMoviePlayer.h"

#include "engine/base/log.h"
#include "platform/video/VideoSourceCache.h"

namespace platform {

void DesktopMoviePlayer::PlayFullScreen(const std::string& url) {
    _played.push_back(url);
    engine::Log::Info("[DesktopMoviePlayer] Playing full-screen: {}", AddressForMessages(url));
}

}  // namespace platform
