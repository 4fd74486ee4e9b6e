#pragma once
// Plays sound clips for the module's audio sources. A phone build binds the device's audio
// output; the desktop binds RecordingAudioPlayer. Clips are named by their asset key.

#include <string>

namespace trelk {

struct AudioPlayRequest {
    // Asset key of the clip.
    std::string Clip;
    bool Loop = false;
    // Name of the scene object whose audio source plays it (for logs and records).
    std::string Source;
};

class IAudioPlayer {
public:
    virtual ~IAudioPlayer() = default;
    // Main thread.
    virtual void Play(const AudioPlayRequest& request) = 0;
};

}  // namespace trelk
