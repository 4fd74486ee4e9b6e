/*
 * Teaches the component registry to fill a GifPlayer from template fields, with defaults for the
 * decode settings. The load comes last, so the settings and the target renderer are in place
 * before the player is given its source.
 */
#include "platform/gif/GifComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/render/Renderer.h"
#include "platform/gif/GifPlayer.h"

#include <stdexcept>

namespace platform {

void RegisterGifComponents(engine::ComponentRegistry& registry) {
    registry.Register<GifPlayer>(
        "GifPlayer", [](GifPlayer& player, const engine::ComponentFields& fields) {
            player.SetDecodeSettings(
                GifDecodeSettings{.FrameLimit = static_cast<int>(fields.Int("frameLimit", -1)),
                                  .MemoryOptimised = fields.Bool("memoryOptimised", true)});
            // Without this field no renderer is set; a named object that lacks one throws, which
            // also skips the load below.
            if (engine::GameObject* surface = fields.Object("targetRenderer")) {
                engine::Renderer* renderer = surface->GetComponent<engine::Renderer>().Get();
                if (renderer == nullptr) {
                    throw std::runtime_error("targetRenderer names an object without a renderer");
                }
                player.SetTargetRenderer(renderer);
            }
            if (fields.Has("url")) {
                player.LoadUrl(fields.String("url"));
            }
        });
}

}  // namespace platform
