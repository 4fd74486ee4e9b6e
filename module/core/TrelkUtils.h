#pragma once
// Small process-wide helpers of the module: whether this is a development-editor run, releasing
// unused assets, and saving bytes under the temporary-cache folder. Main thread only.
//
// Releasing assets goes through a hook that the asset layer installs (the module's app-wide
// context does, see UnusedAssetsRelease.h); without one, a release pass completes at once. There
// is no garbage collector in C++: "collect" is the same release pass.

#include "engine/async/Task.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace trelk {

class TrelkUtils {
public:
    using UnloadUnusedAssetsHook = std::function<engine::Task<void>()>;

    // False unless a development run says otherwise (the desktop runner runs as a device).
    [[nodiscard]] static bool IsEditor() { return _isEditor; }
    static void SetIsEditor(bool isEditor) { _isEditor = isEditor; }

    // The app's temporary-cache folder; created on demand by the first save. Defaults to
    // "trelk-cache" in the system's temporary folder until the runtime sets it.
    [[nodiscard]] static std::filesystem::path TemporaryCachePath();
    static void SetTemporaryCachePath(std::filesystem::path folder);

    // Installed by the asset layer: releases every asset nothing references any more. Empty
    // removes it.
    static void SetUnloadUnusedAssetsHook(UnloadUnusedAssetsHook hook);
    // The hook installed now (empty for none), so that an installer can chain to it and put it
    // back.
    [[nodiscard]] static UnloadUnusedAssetsHook GetUnloadUnusedAssetsHook();

    // Starts a release pass without waiting for it.
    static void UnloadAssetsAndCollectGC();
    // Completes after the release pass has finished.
    [[nodiscard]] static engine::Task<void> UnloadAssetsAndCollectGCAsync();
    // Release passes finished so far in this process (diagnostics and tests).
    [[nodiscard]] static int64_t CompletedUnloadPasses() { return _completedPasses; }

    // Writes `bytes` to <temporary cache>/<directoryName>/<imageName>, replacing a file of that
    // name, creating the folder when missing; returns the file's path. `directoryName` must be a
    // relative path and `imageName` a plain file name, neither with "..", so that a name can
    // never point outside the cache (std::invalid_argument otherwise). File-system failures throw
    // std::filesystem::filesystem_error naming the path.
    static std::filesystem::path SaveImageLocally(const std::string& directoryName,
                                                  const std::string& imageName,
                                                  std::span<const uint8_t> bytes);
    // The same under `cacheFolder` (TemporaryCachePath() read on the main thread beforehand):
    // it touches no shared state, so it may run on a worker.
    static std::filesystem::path SaveImageLocally(const std::filesystem::path& cacheFolder,
                                                  const std::string& directoryName,
                                                  const std::string& imageName,
                                                  std::span<const uint8_t> bytes);

    // `time` as local time in the form of local file names: yyyyMMddHHmmssfff (17 digits).
    [[nodiscard]] static std::string LocalFileTimeStamp(std::chrono::system_clock::time_point time);
    // Eight random lower-case letters or digits, a fresh one at each call (any thread).
    [[nodiscard]] static std::string RandomFileStem();

private:
    static inline bool _isEditor = false;
    static inline int64_t _completedPasses = 0;
};

}  // namespace trelk
