#pragma once
// The asset layer's part of TrelkUtils' unload-and-collect pass, for as long as the app-wide
// context lives: each pass runs this one first, then the pass that was installed before it (an
// embedding layer's or a test's), which is put back at disposal.
//
// What a pass can free: the catalogue drops an entry as soon as its last load is released, so it
// never keeps an entry nobody holds; GPU objects whose last holder let go on another thread wait
// for the next render to be deleted, which a transition scene may not do, so the pass deletes
// them at once. Loads that the caching layer keeps are released by their owners (Unload by key),
// not by the pass.
//
// Owned by the app-wide context; main thread only.

#include "engine/async/Task.h"
#include "engine/di/Lifecycle.h"
#include "module/core/TrelkUtils.h"

#include <cstdint>

namespace trelk {

class UnusedAssetsRelease final : public engine::IInitializable, public engine::IDisposable {
public:
    // Installs the pass.
    void Initialize() override;
    // Puts back the pass found at initialisation. Passes already running finish without this
    // object.
    void Dispose() override;

    // Passes of this context so far (diagnostics and tests).
    [[nodiscard]] int64_t PassesRun() const { return _passes; }

private:
    static engine::Task<void> RunPass(UnusedAssetsRelease* self,
                                      TrelkUtils::UnloadUnusedAssetsHook next);
    void ReleaseNow();

    TrelkUtils::UnloadUnusedAssetsHook _previous;
    bool _installed = false;
    int64_t _passes = 0;
};

}  // namespace trelk
