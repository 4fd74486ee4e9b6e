#pragma once
// Plays sound clips for the module's audio sources; clips are named by their asset key. A phone
// build binds the device's audio output; desktop runs and tests bind RecordingAudioPlayer. What
// the module may assume of it:
// - Threads: Play is called on the main thread.
// - Timing: Play returns at once; the clip plays (or is queued) on the output's own time, and
//   nothing tells the module when it ends.
// - Errors: Play never throws. A clip the output cannot play is its own to report (a log line);
//   the module goes on as if it had played.

#include <string>

namespace platform {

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
    virtual void Play(const AudioPlayRequest& request) = 0;
};

}  // namespace platform
