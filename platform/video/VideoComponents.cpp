/*
 * Teaches the component registry to build a VideoPlayer from template fields, with a callback that
 * copies each field into the new player.
 */
#include "platform/video/VideoComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/render/Renderer.h"
#include "platform/video/VideoPlayer.h"

#include <stdexcept>
#include <string>

namespace platform {

void RegisterVideoComponents(engine::ComponentRegistry& registry) {
    registry.Register<VideoPlayer>(
        "VideoPlayer", [](VideoPlayer& player, const engine::ComponentFields& fields) {
            // A missing "url" leaves the player's own value alone, while the four switches below
            // are set even when absent.
            if (fields.Has("url")) {
                player.SetUrl(fields.String("url"));
            }
            player.SetLooping(fields.Bool("loop", false));
            player.SetPlayOnAwake(fields.Bool("playOnAwake", false));
            player.SetSkipOnDrop(fields.Bool("skipOnDrop", true));
            player.SetWaitForFirstFrame(fields.Bool("waitForFirstFrame", true));
            if (engine::GameObject* surface = fields.Object("targetRenderer")) {
                // Asking for the base Renderer lets the template name an object with whichever
                // kind of renderer it carries.
                engine::Renderer* renderer = surface->GetComponent<engine::Renderer>().Get();
                if (renderer == nullptr) {
                    throw std::runtime_error("targetRenderer names an object without a renderer");
                }
                player.SetTargetRenderer(renderer);
            }
        });
}

}  // namespace platform
