#pragma once
// Keeps a template object's video surface hidden until its video is ready to play. The video
// player is any component among the object's children that implements platform::IVideoSource
// (the platform's VideoPlayer does); the surface is an object of the template.

#include "engine/base/Connection.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Handle.h"
#include "platform/video/IVideoSource.h"

namespace trelk {

class StickerVideoPlayer final : public engine::Component {
public:
    [[nodiscard]] engine::GameObject* VideoRenderer() const { return _videoRenderer.Get(); }
    void SetVideoRenderer(engine::GameObject* surface) { _videoRenderer = surface; }
    // Null when no child implements platform::IVideoSource.
    [[nodiscard]] platform::IVideoSource* VideoPlayer() const { return _videoPlayer.Get(); }

protected:
    void Awake() override;

private:
    engine::Handle<engine::GameObject> _videoRenderer;
    engine::Handle<platform::IVideoSource> _videoPlayer;
    engine::Connection _onPrepared;
};

}  // namespace trelk
