/*
 * Passes the clip, loop flag and object name to the player as one request.
 */
#include "module/ui/AudioSource.h"

#include "engine/base/log.h"

namespace trelk {

namespace {
const engine::Logger AudioSourceLog("AudioSource");
}

void AudioSource::Play() {
    // With both missing, the warning names only the player.
    if (_player == nullptr || _clip.empty()) {
        AudioSourceLog.Warning("{} has {} to play", Name(),
                               _player == nullptr ? "no audio player" : "no clip");
        return;
    }
    _player->Play({_clip, _loop, Name()});
}

}  // namespace trelk
