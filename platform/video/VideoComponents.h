#pragma once
// Registers the video adapter's components with the asset catalogue's registry, so that object
// templates can carry them, under their class names with the template fields each reads:
//   VideoPlayer  "url" (a path or an http(s) address), "loop" (false), "playOnAwake" (false),
//                "skipOnDrop" (true), "waitForFirstFrame" (true),
//                "targetRenderer": path of an object whose renderer's material shows the frames
// Entry points that compose the module call this; the module itself only knows IVideoPlayer.

namespace engine {
class ComponentRegistry;
}

namespace platform {

void RegisterVideoComponents(engine::ComponentRegistry& registry);

}  // namespace platform
