#pragma once
// The desktop stand-in for the phone's full-screen movie player: a desktop run has no screen to
// hand over, so it notes each video it was asked to play (for the runner's report and tests) and
// logs it.

#include "platform/video/IMoviePlayer.h"

#include <string>
#include <vector>

namespace platform {

class DesktopMoviePlayer final : public IMoviePlayer {
public:
    void PlayFullScreen(const std::string& url) override;

    // Every address asked for, in order.
    [[nodiscard]] const std::vector<std::string>& Played() const { return _played; }

private:
    std::vector<std::string> _played;
};

}  // namespace platform
