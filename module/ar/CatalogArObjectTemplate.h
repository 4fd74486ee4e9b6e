#pragma once
// A trackable's visual made from an object template of the asset catalogue. The template is
// loaded (and held) when this is made, so that once loaded each Create builds the object at once,
// as the plane manager needs it; until the load has finished, or when it failed, Create makes
// nothing (the manager then uses a bare object) and says so once.

#include "engine/assets/AssetCatalog.h"
#include "engine/assets/ObjectTemplate.h"
#include "platform/ar/IArObjectTemplate.h"

#include <memory>
#include <string>

namespace trelk {

class CatalogArObjectTemplate final : public platform::IArObjectTemplate {
public:
    CatalogArObjectTemplate(engine::AssetCatalog& catalog, std::string key);
    ~CatalogArObjectTemplate() override;

    [[nodiscard]] const std::string& Key() const { return _key; }
    [[nodiscard]] bool IsReady() const { return _load.IsDone() && _load.Succeeded(); }

    engine::Handle<engine::GameObject> Create(engine::Transform& parent) override;

private:
    engine::AssetCatalog& _catalog;
    std::string _key;
    engine::AssetOperation<std::shared_ptr<engine::ObjectTemplate>> _load;
    bool _warned = false;
};

}  // namespace trelk
