#pragma once
// The caching layer over the catalogue that the module's views use: an asset is loaded once per
// key and handed out from then on (at once when it has arrived), the objects it instantiates are
// tracked per template key, and Unload(key) gives everything of one key back.
//
//   AssetCache cache(catalog);
//   auto icons = cache.GetOrLoad<SpriteSheet>("Atlas_Fun_Animals_Icons");  // loads
//   auto again = cache.GetOrLoad<SpriteSheet>("Atlas_Fun_Animals_Icons");  // the same operation
//   auto button = cache.Instantiate("TemplateBox", {.Parent = &root});
//   cache.Unload("Atlas_Fun_Animals_Icons");  // releases the load
//   cache.Unload("TemplateBox");              // destroys the tracked instances
//
// A failed load is not kept: the next GetOrLoad of that key tries again. Destroying the cache
// releases every load it holds; instances it made stay in their scene (they give their template
// back when they are destroyed). Main thread only; the catalogue must outlive the cache.

#include "engine/assets/AssetCatalog.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace engine {

class AssetCache {
public:
    explicit AssetCache(AssetCatalog& catalog) : _catalog(catalog) {}
    ~AssetCache();
    AssetCache(const AssetCache&) = delete;
    AssetCache& operator=(const AssetCache&) = delete;

    // The same operation for the same address and type until Unload; a new load after a failure.
    template <typename T>
    [[nodiscard]] AssetOperation<std::shared_ptr<T>> GetOrLoad(const std::string& address);

    // Instantiates through the catalogue and remembers the instance under `key`.
    [[nodiscard]] AssetOperation<Handle<GameObject>> Instantiate(
        const std::string& key, InstantiateParameters parameters = {});

    // Releases the loads of `key` (every type; addresses "key[sub]" count as the key) and destroys
    // the instances made for it that still exist. Returns whether anything was held.
    bool Unload(const std::string& key);
    void UnloadAll();
    // Releases every completed load whose asset nobody outside the asset layer holds any more:
    // no copy of the cache's operation is kept elsewhere and the asset's shared_ptr has no more
    // owners than the catalogue and the operation had when the load completed. Forgets failed
    // loads and instances whose objects were destroyed. Loads still running are kept. Returns the
    // number of loads released; the next GetOrLoad of one loads it again.
    int ReleaseUnused();

    [[nodiscard]] bool IsLoaded(const std::string& address) const;
    // Live instances made for `key`.
    [[nodiscard]] int InstanceCount(const std::string& key) const;
    [[nodiscard]] AssetCatalog& Catalog() { return _catalog; }

private:
    struct Held {
        std::type_index type;
        std::shared_ptr<detail::AssetOperationStateBase> state;
        // Holds no copy of the operation, so that the state's use count tells who else has it.
        void (*release)(AssetCatalog&, const std::shared_ptr<detail::AssetOperationStateBase>&);
    };

    template <typename T>
    static void ReleaseAs(AssetCatalog& catalog,
                          const std::shared_ptr<detail::AssetOperationStateBase>& state) {
        catalog.Release(AssetOperation<std::shared_ptr<T>>(
            std::static_pointer_cast<detail::AssetOperationState<std::shared_ptr<T>>>(state)));
    }

    static std::string KeyOf(const std::string& address);

    AssetCatalog& _catalog;
    // By address, then one load per requested type.
    std::map<std::string, std::vector<Held>> _loads;
    // Shared with pending instantiations, which add their instance when they complete (and find
    // nothing to add to once the cache is gone).
    using InstanceMap = std::map<std::string, std::vector<Handle<GameObject>>>;
    std::shared_ptr<InstanceMap> _instances = std::make_shared<InstanceMap>();
};

template <typename T>
AssetOperation<std::shared_ptr<T>> AssetCache::GetOrLoad(const std::string& address) {
    auto& held = _loads[address];
    for (auto it = held.begin(); it != held.end(); ++it) {
        if (it->type != std::type_index(typeid(T))) {
            continue;
        }
        auto state =
            std::static_pointer_cast<detail::AssetOperationState<std::shared_ptr<T>>>(it->state);
        if (state->status != AssetStatus::Failed) {
            return AssetOperation<std::shared_ptr<T>>(state);
        }
        held.erase(it);
        break;
    }
    AssetOperation<std::shared_ptr<T>> operation = _catalog.LoadAsset<T>(address);
    held.push_back({std::type_index(typeid(T)), operation.StatePointer(), &ReleaseAs<T>});
    return operation;
}

}  // namespace engine
