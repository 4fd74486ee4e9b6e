#include "module/core/TrelkUtils.h"

#include "engine/async/Forget.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace trelk {

namespace {

std::filesystem::path& CachePathSetting() {
    static std::filesystem::path path;
    return path;
}

TrelkUtils::UnloadUnusedAssetsHook& HookSetting() {
    static TrelkUtils::UnloadUnusedAssetsHook hook;
    return hook;
}

bool HasParentStep(const std::filesystem::path& path) {
    for (const auto& part : path) {
        if (part == "..") {
            return true;
        }
    }
    return false;
}

}  // namespace

std::filesystem::path TrelkUtils::TemporaryCachePath() {
    if (CachePathSetting().empty()) {
        return std::filesystem::temp_directory_path() / "trelk-cache";
    }
    return CachePathSetting();
}

void TrelkUtils::SetTemporaryCachePath(std::filesystem::path folder) {
    CachePathSetting() = std::move(folder);
}

void TrelkUtils::SetUnloadUnusedAssetsHook(UnloadUnusedAssetsHook hook) {
    HookSetting() = std::move(hook);
}

TrelkUtils::UnloadUnusedAssetsHook TrelkUtils::GetUnloadUnusedAssetsHook() {
    return HookSetting();
}

void TrelkUtils::UnloadAssetsAndCollectGC() {
    engine::Forget(UnloadAssetsAndCollectGCAsync(), "TrelkUtils");
}

engine::Task<void> TrelkUtils::UnloadAssetsAndCollectGCAsync() {
    // A copy: the hook may be replaced while its pass runs.
    UnloadUnusedAssetsHook hook = HookSetting();
    if (hook) {
        co_await hook();
    }
    ++_completedPasses;
}

std::filesystem::path TrelkUtils::SaveImageLocally(const std::string& directoryName,
                                                   const std::string& imageName,
                                                   std::span<const uint8_t> bytes) {
    return SaveImageLocally(TemporaryCachePath(), directoryName, imageName, bytes);
}

std::filesystem::path TrelkUtils::SaveImageLocally(const std::filesystem::path& cacheFolder,
                                                   const std::string& directoryName,
                                                   const std::string& imageName,
                                                   std::span<const uint8_t> bytes) {
    const std::filesystem::path directory(directoryName);
    const std::filesystem::path name(imageName);
    if (directory.is_absolute() || directory.has_root_name() || HasParentStep(directory)) {
        throw std::invalid_argument("SaveImageLocally: the folder '" + directoryName +
                                    "' must stay inside the temporary cache");
    }
    if (imageName.empty() || name.has_parent_path() || name.is_absolute() || imageName == "." ||
        imageName == "..") {
        throw std::invalid_argument("SaveImageLocally: '" + imageName +
                                    "' is not a plain file name");
    }
    const std::filesystem::path folder = cacheFolder / directory;
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::filesystem::filesystem_error("SaveImageLocally: cannot open for writing", file,
                                                std::make_error_code(std::errc::io_error));
    }
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        throw std::filesystem::filesystem_error("SaveImageLocally: writing failed", file,
                                                std::make_error_code(std::errc::io_error));
    }
    return file;
}

}  // namespace trelk
