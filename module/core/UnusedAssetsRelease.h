#pragma once
// The asset layer's part of TrelkUtils' unload-and-collect pass, for as long as the app-wide
// context lives: each pass runs this one first, then the pass that was installed before it (an
// embedding layer's or a test's), which is put back at disposal.
//
// What a pass can free: the catalogue drops an entry as soon as its last load is released, so it
// never keeps an entry nobody holds; GPU objects whose last holder let go on another thread wait
// for the next render to be deleted, which a transition scene may not do, so the pass deletes
// them at once. Loads that the caching layer keeps for nobody any more (no holder of the asset
// outside the asset layer) are released first, so their GPU objects go in the same pass.
//
// Owned by the app-wide context; main thread only. The cache, when given, must outlive it (the
// context binds the cache first).

#include "engine/async/Task.h"
#include "engine/di/Lifecycle.h"
#include "module/core/TrelkUtils.h"

#include <cstdint>

namespace engine {
class AssetCache;
}

namespace trelk {

class UnusedAssetsRelease final : public engine::IInitializable, public engine::IDisposable {
public:
    UnusedAssetsRelease() = default;
    // `cache` may be null: the pass then frees GPU objects only.
    explicit UnusedAssetsRelease(engine::AssetCache* cache) : _cache(cache) {}
    explicit UnusedAssetsRelease(engine::AssetCache& cache) : _cache(&cache) {}

    // Installs the pass.
    void Initialize() override;
    // Puts back the pass found at initialisation. Passes already running finish without this
    // object.
    void Dispose() override;

    // Passes of this context so far (diagnostics and tests).
    [[nodiscard]] int64_t PassesRun() const { return _passes; }
    // Cached loads the passes of this context released.
    [[nodiscard]] int64_t LoadsReleased() const { return _loadsReleased; }

private:
    static engine::Task<void> RunPass(UnusedAssetsRelease* self,
                                      TrelkUtils::UnloadUnusedAssetsHook next);
    void ReleaseNow();

    engine::AssetCache* _cache = nullptr;
    TrelkUtils::UnloadUnusedAssetsHook _previous;
    bool _installed = false;
    int64_t _passes = 0;
    int64_t _loadsReleased = 0;
};

}  // namespace trelk
