#pragma once
// Keeps a template object's video surface hidden until its video is ready to play. The video
// player is any component among the object's children that implements IStickerVideoSource (the
// module has no player component of its own yet); the surface is an object of the template.

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Handle.h"

#include <functional>

namespace trelk {

class IStickerVideoSource {
public:
    virtual ~IStickerVideoSource() = default;
    // `onPrepared` runs on the main thread once a video is ready to play (at once when it
    // already is).
    virtual void AddPreparedListener(std::function<void()> onPrepared) = 0;
};

class StickerVideoPlayer final : public engine::Component {
public:
    [[nodiscard]] engine::GameObject* VideoRenderer() const { return _videoRenderer.Get(); }
    void SetVideoRenderer(engine::GameObject* surface) { _videoRenderer = surface; }
    // Null when no child implements IStickerVideoSource.
    [[nodiscard]] IStickerVideoSource* VideoPlayer() const { return _videoPlayer.Get(); }

protected:
    void Awake() override;

private:
    engine::Handle<engine::GameObject> _videoRenderer;
    engine::Handle<IStickerVideoSource> _videoPlayer;
};

}  // namespace trelk
