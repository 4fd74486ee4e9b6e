#pragma once
// What the content objects and the generator need from the asset catalogue: sprites by address,
// drawable fonts by key, and scene objects built from object templates. The catalogue-backed
// implementation is CatalogContentAssets; tests may put their own behind it.
//
// Loads never throw for a missing or broken asset: they yield null (and log why). Instantiation
// does fail, with ContentError naming the key, since a template that cannot be made fails a
// rebuild. All operations are started and complete on the main thread.

#include "engine/assets/AssetCatalog.h"
#include "engine/async/Task.h"
#include "engine/render/Font.h"
#include "engine/render/Sprite.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Handle.h"

#include <memory>
#include <string>

namespace trelk {

class IContentAssets {
public:
    virtual ~IContentAssets() = default;

    // The sprite at a key or "Sheet[name]" address; null when it cannot be loaded.
    [[nodiscard]] virtual engine::Task<std::shared_ptr<engine::Sprite>> LoadSprite(
        std::string address) = 0;
    // The font at `key` (for example "Font_Sans"), named by the asset's own name; null when it
    // cannot be loaded. The same key gives the same font object.
    [[nodiscard]] virtual engine::Task<std::shared_ptr<engine::Font>> LoadFont(std::string key) = 0;
    // Builds the template at `key`. The task completes at once when the template is held loaded
    // (KeepTemplateLoaded). Fails with ContentError naming the key.
    [[nodiscard]] virtual engine::Task<engine::Handle<engine::GameObject>> InstantiateTemplate(
        std::string key, engine::InstantiateParameters parameters) = 0;
    // Loads the template at `key` and holds it, so that its instantiations complete at once.
    // Fails with ContentError naming the key. Holding a key twice is harmless.
    [[nodiscard]] virtual engine::Task<void> KeepTemplateLoaded(std::string key) = 0;
    // Starts loading the template at `key` in the background and holds it while the returned
    // handle lives, so that instantiations meanwhile need not wait for a load of their own. A key
    // that cannot be loaded still gives a handle; its instantiation reports the failure.
    [[nodiscard]] virtual std::shared_ptr<void> HoldTemplate(const std::string& key) = 0;
    // Builds a template that KeepTemplateLoaded holds, now. Throws ContentError naming the key
    // when it is not held (or its hold has not completed) or cannot be built.
    [[nodiscard]] virtual engine::Handle<engine::GameObject> InstantiateHeldTemplate(
        const std::string& key) = 0;
};

}  // namespace trelk
