#pragma once
// The desktop's audio output: nothing is heard, every play is recorded in order, for runs and
// tests to check what the module would have played. Main thread, like its callers.

#include "platform/audio/IAudioPlayer.h"

#include <vector>

namespace platform {

class RecordingAudioPlayer final : public IAudioPlayer {
public:
    void Play(const AudioPlayRequest& request) override { _played.push_back(request); }

    // Oldest first.
    [[nodiscard]] const std::vector<AudioPlayRequest>& Played() const { return _played; }
    void Clear() { _played.clear(); }

private:
    std::vector<AudioPlayRequest> _played;
};

}  // namespace platform
