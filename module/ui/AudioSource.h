#pragma once
// A sound emitter on a scene object: a clip, whether it loops, and the audio player it plays
// through (given by its owner). Without a player or a clip, Play logs a warning and plays nothing.

#include "engine/scene/Component.h"
#include "platform/audio/IAudioPlayer.h"

#include <string>

namespace trelk {

class AudioSource final : public engine::Component {
public:
    [[nodiscard]] const std::string& Clip() const { return _clip; }
    void SetClip(std::string clip) { _clip = std::move(clip); }
    [[nodiscard]] bool Loop() const { return _loop; }
    void SetLoop(bool loop) { _loop = loop; }
    // May be null; must outlive this source otherwise.
    void SetPlayer(platform::IAudioPlayer* player) { _player = player; }

    // Plays the clip once (or looping when set).
    void Play();

private:
    std::string _clip;
    bool _loop = false;
    platform::IAudioPlayer* _player = nullptr;
};

}  // namespace trelk
