/*
 * Keeps track of what was loaded and instantiated through the catalogue, and gives it back there.
 * Loads sit under their full address, each with a function that restores the type its state was
 * stored without. Instances sit under their template key in a map that completion callbacks reach
 * through a weak pointer. Unload gives back by key, while ReleaseUnused judges each load by its
 * use counts.
 */
#include "engine/assets/AssetCache.h"

#include "engine/scene/Object.h"

#include <iterator>

namespace engine {

AssetCache::~AssetCache() {
    for (auto& [address, held] : _loads) {
        for (auto& item : held) {
            item.release(_catalog, item.state);
        }
    }
}

// Cuts a sub-asset address down to its key: "Atlas[cat]" becomes "Atlas", and an address without a
// bracket is returned whole.
std::string AssetCache::KeyOf(const std::string& address) {
    const auto open = address.find('[');
    return open == std::string::npos ? address : address.substr(0, open);
}

AssetOperation<Handle<GameObject>> AssetCache::Instantiate(const std::string& key,
                                                           InstantiateParameters parameters) {
    AssetOperation<Handle<GameObject>> operation = _catalog.Instantiate(key, parameters);
    // Captured weakly in place of `this`, so a late completion neither touches a destroyed cache
    // nor keeps its map alive.
    std::weak_ptr<InstanceMap> instances = _instances;
    operation.Completed([instances, key](const AssetOperation<Handle<GameObject>>& done) {
        auto alive = instances.lock();
        if (alive && done.Succeeded()) {
            (*alive)[key].push_back(done.Result());
        }
    });
    return operation;
}

// Walks all loads because sub-assets have entries of their own: "Atlas" also releases
// "Atlas[cat]". A key that itself contains a bracket matches no load.
bool AssetCache::Unload(const std::string& key) {
    bool any = false;
    for (auto it = _loads.begin(); it != _loads.end();) {
        if (KeyOf(it->first) != key) {
            ++it;
            continue;
        }
        for (auto& item : it->second) {
            item.release(_catalog, item.state);
            any = true;
        }
        it = _loads.erase(it);
    }
    if (auto it = _instances->find(key); it != _instances->end()) {
        for (const auto& instance : it->second) {
            // The handle is empty when the object was already destroyed elsewhere; such an entry
            // does not count as held.
            if (instance) {
                _catalog.ReleaseInstance(instance);
                any = true;
            }
        }
        it->second.clear();
    }
    return any;
}

void AssetCache::UnloadAll() {
    // Keys are gathered first because Unload erases from _loads, which would break a loop over it.
    // Repeats do no harm: the second Unload of a key finds nothing left.
    std::vector<std::string> keys;
    for (const auto& [address, held] : _loads) {
        keys.push_back(KeyOf(address));
    }
    for (const auto& [key, instances] : *_instances) {
        keys.push_back(key);
    }
    for (const auto& key : keys) {
        Unload(key);
    }
}

int AssetCache::ReleaseUnused() {
    int released = 0;
    for (auto it = _loads.begin(); it != _loads.end();) {
        auto& held = it->second;
        for (auto item = held.begin(); item != held.end();) {
            const detail::AssetOperationStateBase& state = *item->state;
            if (state.status == AssetStatus::Failed) {
                item = held.erase(item);  // holds nothing
                continue;
            }
            // Only the cache's own copy of the operation, and no owner of the asset beyond the
            // ones the load came with (its result and what the catalogue keeps of the entry).
            const bool unused = state.status == AssetStatus::Succeeded &&
                                item->state.use_count() == 1 &&
                                state.ResultUseCount() <= state.resultUseCountAtFinish;
            // If two owners were recorded at completion, a view's copy makes three and the load
            // stays. Once the view drops it, the count is back to two and the load is released.
            if (!unused) {
                ++item;
                continue;
            }
            // Release comes before the erase, which destroys the entry holding the state and the
            // function.
            item->release(_catalog, item->state);
            item = held.erase(item);
            ++released;
        }
        it = held.empty() ? _loads.erase(it) : std::next(it);
    }
    for (auto it = _instances->begin(); it != _instances->end();) {
        auto& instances = it->second;
        std::erase_if(instances, [](const Handle<GameObject>& instance) { return !instance; });
        it = instances.empty() ? _instances->erase(it) : std::next(it);
    }
    return released;
}

// Matches the exact address, not the key: a loaded "Atlas" does not make "Atlas[cat]" loaded. One
// completed load of any type is enough; running and failed ones do not count.
bool AssetCache::IsLoaded(const std::string& address) const {
    auto it = _loads.find(address);
    if (it == _loads.end()) {
        return false;
    }
    for (const auto& item : it->second) {
        if (item.state->status == AssetStatus::Succeeded) {
            return true;
        }
    }
    return false;
}

// Counts live handles, not the list's length, since handles of destroyed objects stay listed until
// a cleanup.
int AssetCache::InstanceCount(const std::string& key) const {
    auto it = _instances->find(key);
    if (it == _instances->end()) {
        return 0;
    }
    int count = 0;
    for (const auto& instance : it->second) {
        if (instance) {
            ++count;
        }
    }
    return count;
}

}  // namespace engine
