/*
 * Hides the video surface on Awake and shows it once the player reports prepared; the surface must
 * be set before Awake, which reads it once.
 */
#include "module/content/StickerVideoPlayer.h"

namespace trelk {

void StickerVideoPlayer::Awake() {
    _videoPlayer = GetComponentInChildren<platform::IVideoSource>(true);
    if (engine::GameObject* surface = _videoRenderer.Get()) {
        surface->SetActive(false);
    }
    if (platform::IVideoSource* player = _videoPlayer.Get()) {
        // The listener holds this handle, not the component.
        engine::Handle<engine::GameObject> surface = _videoRenderer;
        _onPrepared = player->AddPreparedListener([surface] {
            if (engine::GameObject* shown = surface.Get()) {
                shown->SetActive(true);
            }
        });
    }
}

}  // namespace trelk
