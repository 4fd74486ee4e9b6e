#include "module/core/UnusedAssetsRelease.h"

#include "engine/assets/AssetCache.h"
#include "engine/render/GraphicsDevice.h"

#include <utility>

namespace trelk {

void UnusedAssetsRelease::Initialize() {
    _previous = TrelkUtils::GetUnloadUnusedAssetsHook();
    TrelkUtils::UnloadUnusedAssetsHook next = _previous;
    TrelkUtils::SetUnloadUnusedAssetsHook([this, next] { return RunPass(this, next); });
    _installed = true;
}

void UnusedAssetsRelease::Dispose() {
    if (!_installed) {
        return;
    }
    _installed = false;
    TrelkUtils::SetUnloadUnusedAssetsHook(std::move(_previous));
    _previous = {};
}

engine::Task<void> UnusedAssetsRelease::RunPass(UnusedAssetsRelease* self,
                                                TrelkUtils::UnloadUnusedAssetsHook next) {
    // The context may end while `next` runs, so `self` is used before the first suspension only.
    self->ReleaseNow();
    if (next) {
        co_await next();
    }
}

void UnusedAssetsRelease::ReleaseNow() {
    ++_passes;
    if (_cache != nullptr) {
        _loadsReleased += _cache->ReleaseUnused();
    }
    // Without a device (headless runs, tests) no GPU object was ever made.
    if (engine::GraphicsDevice::Exists()) {
        engine::GraphicsDevice& device = engine::GraphicsDevice::Get();
        if (device.IsMainThread()) {
            device.CollectReleasedObjects();
        }
    }
}

}  // namespace trelk
