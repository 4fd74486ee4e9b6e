/*
 * Wraps one catalogue key as a source of AR visuals. The load started in the constructor decides
 * through IsReady whether Create may instantiate, and the destructor gives that load back.
 */
#include "module/ar/CatalogArObjectTemplate.h"

#include "engine/base/log.h"
#include "engine/scene/GameObject.h"

namespace trelk {

namespace {
const engine::Logger CatalogArObjectTemplateLog("CatalogArObjectTemplate");
}

CatalogArObjectTemplate::CatalogArObjectTemplate(engine::AssetCatalog& catalog, std::string key)
    : _catalog(catalog), _key(std::move(key)) {
    _load = _catalog.LoadAsset<engine::ObjectTemplate>(_key);
}

CatalogArObjectTemplate::~CatalogArObjectTemplate() {
    // Scene content may outlive the catalogue at the module's end.
    engine::AssetCatalog::ReleaseToOrigin(_load);
}

engine::Handle<engine::GameObject> CatalogArObjectTemplate::Create(engine::Transform& parent) {
    if (IsReady()) {
        // The instance is made by key, not from the loaded template itself. Create has to answer
        // at once, so only an operation that is already done and has succeeded is returned.
        auto operation = _catalog.Instantiate(_key, engine::InstantiateParameters::Under(parent));
        if (operation.IsDone() && operation.Succeeded()) {
            return operation.Result();
        }
        if (!operation.IsDone()) {
            // Not expected once the template is loaded; never leave a stray object behind.
            operation.Completed([](const auto& done) {
                if (done.Succeeded()) {
                    engine::Object::Destroy(done.Result());
                }
            });
        }
    }
    // Reached when the template is not ready and also when instantiation failed or was still
    // running. One flag covers these cases, so later calls return an empty handle without logging.
    if (!_warned) {
        _warned = true;
        CatalogArObjectTemplateLog.Warning(
            "'{}' is not ready ({}); a trackable gets no visual", _key,
            _load.IsDone() ? _load.Error() : std::string("still loading"));
    }
    return {};
}

}  // namespace trelk
