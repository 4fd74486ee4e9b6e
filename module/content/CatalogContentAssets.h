#pragma once
// IContentAssets over the engine's asset catalogue. Fonts are made once per key from the
// catalogue's font bytes (each drawable font has its own glyph atlas) and kept for the service's
// life, as are sprite loads (a rebuilt trelk asks for one sheet many times); templates asked to be
// kept loaded are held until then. The catalogue must outlive it.

#include "engine/assets/AssetCatalog.h"
#include "module/content/IContentAssets.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace trelk {

class CatalogContentAssets final : public IContentAssets {
public:
    explicit CatalogContentAssets(engine::AssetCatalog& catalog);
    ~CatalogContentAssets() override;
    CatalogContentAssets(const CatalogContentAssets&) = delete;
    CatalogContentAssets& operator=(const CatalogContentAssets&) = delete;

    engine::Task<std::shared_ptr<engine::Sprite>> LoadSprite(std::string address) override;
    engine::Task<std::shared_ptr<engine::Font>> LoadFont(std::string key) override;
    engine::Task<engine::Handle<engine::GameObject>> InstantiateTemplate(
        std::string key, engine::InstantiateParameters parameters) override;
    engine::Task<void> KeepTemplateLoaded(std::string key) override;
    engine::Handle<engine::GameObject> InstantiateHeldTemplate(const std::string& key) override;
    std::shared_ptr<void> HoldTemplate(const std::string& key) override;

    [[nodiscard]] engine::AssetCatalog& Catalog() { return _catalog; }
    // Loads and instantiations started here that have not completed yet (teardown waits for
    // them: work still on a worker when the runtime ends can never resume).
    [[nodiscard]] int RunningOperations() const { return _state->running; }

private:
    engine::AssetCatalog& _catalog;
    // Shared with running loads, which find it gone (expired) when the service has ended.
    struct State {
        int running = 0;
        std::map<std::string, engine::AssetOperation<std::shared_ptr<engine::Sprite>>> sprites;
        std::map<std::string, std::shared_ptr<engine::Font>> fonts;
        std::map<std::string, engine::AssetOperation<std::shared_ptr<engine::ObjectTemplate>>>
            templates;
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
    class Running;
};

}  // namespace trelk
