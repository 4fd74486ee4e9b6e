#pragma once
// The scene's sound effects: owns a non-looping audio source on its own object (added when the
// component is created) and plays the content-placement clip on it. The audio player comes from
// the scene's context.

#include "engine/di/IInjectable.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "module/ui/AudioSource.h"

#include <string>

namespace trelk {

class SoundManager final : public engine::Component, public engine::IInjectable {
public:
    SoundManager();

    // Takes the platform::IAudioPlayer the entry point gives (TrelkModuleOptions::Audio); without
    // one, plays are warned about and skipped.
    void Inject(engine::Resolver& resolver) override;

    // Asset key of the clip played after content has been placed.
    [[nodiscard]] const std::string& ContentPlacementSfx() const { return _contentPlacementSfx; }
    void SetContentPlacementSfx(std::string clip) { _contentPlacementSfx = std::move(clip); }

    void PlayContentPlacementSfx();

    [[nodiscard]] engine::Handle<AudioSource> GetAudioSource() const { return _audioSource; }

private:
    std::string _contentPlacementSfx;
    engine::Handle<AudioSource> _audioSource;
};

}  // namespace trelk
