/*
 * Creates its audio source in the constructor, so that injection can later hand it the player.
 */
#include "module/ui/SoundManager.h"

#include "engine/di/Resolver.h"
#include "engine/scene/GameObject.h"

namespace trelk {

SoundManager::SoundManager() {
    _audioSource = GetGameObject().AddComponent<AudioSource>();
    if (_audioSource) {
        _audioSource->SetLoop(false);
    }
}

void SoundManager::Inject(engine::Resolver& resolver) {
    if (_audioSource) {
        _audioSource->SetPlayer(resolver.TryResolve<platform::IAudioPlayer>());
    }
}

void SoundManager::PlayContentPlacementSfx() {
    if (AudioSource* source = _audioSource.Get()) {
        // The clip is set before each play, so a key changed in between is heard the next time.
        source->SetClip(_contentPlacementSfx);
        source->Play();
    }
}

}  // namespace trelk
