#pragma once
// The video view of the scenes that play videos ("Creation": the tutorial clips; "Discovery": a
// trelk's video). Each such scene gets, at its build, the video-player object: a screen-space
// canvas over the view shell holding the VideoPlayerManager view (hidden), the raw image the
// video shows in, its render target, the loading spinner, the replay and skip buttons, and the
// platform's video player component, made by name ("VideoPlayer") through the asset catalogue's
// component registry, so that the module never names the implementation. The scene's context
// then binds the VideoPlayerManager found there.
//
// Without a "VideoPlayer" registration (a build without the video adapter) the view is built
// without a player and PlayVideo logs that it has none.

#include "engine/di/Installer.h"

#include <string_view>

namespace engine {
class ComponentRegistry;
class GameObject;
}  // namespace engine

namespace trelk {

class TrelkModule;
class VideoPlayerManager;

namespace VideoPlayerObjects {
inline constexpr std::string_view Canvas = "VideoPlayerCanvas";
inline constexpr std::string_view View = "VideoPlayerView";
inline constexpr std::string_view Renderer = "VideoRenderer";
inline constexpr std::string_view Player = "VideoPlayer";
inline constexpr std::string_view Spinner = "LoadingSpinner";
inline constexpr std::string_view PlayButton = "PlayVideoButton";
inline constexpr std::string_view SkipButton = "SkipVideoButton";
// The render target's size (portrait, as the recorder writes).
inline constexpr int RenderTextureWidth = 720;
inline constexpr int RenderTextureHeight = 1280;
// Over the view shell's canvas and its popups.
inline constexpr int CanvasSortingOrder = 50;
}  // namespace VideoPlayerObjects

// Builds the video-player object in the current scene; `components` may be null.
VideoPlayerManager& BuildVideoPlayerView(engine::ComponentRegistry* components);

class VideoPlayerInstaller final : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) override;
};

// Adds the video view to "Creation" and "Discovery"; call before the module starts.
void UseVideoPlayback(TrelkModule& module);

}  // namespace trelk
