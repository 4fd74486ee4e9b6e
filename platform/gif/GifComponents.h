#pragma once
// Registers the GIF adapter's component with the asset catalogue's registry, so that object
// templates can carry it, under its class name with the template fields it reads:
//   GifPlayer  "url" (a path or an address, loaded when the object is made), "frameLimit" (-1),
//              "memoryOptimised" (true), "targetRenderer": path of an object whose renderer's
//              material shows the frames (else the RawImage on the player's object)
// Entry points that compose the module call this; the module itself only knows IGifPlayer.

namespace engine {
class ComponentRegistry;
}

namespace platform {

void RegisterGifComponents(engine::ComponentRegistry& registry);

}  // namespace platform
