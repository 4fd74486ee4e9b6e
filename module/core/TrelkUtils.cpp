/*
 * Holds process-wide helpers for the temporary cache, asset unloading and file naming. The cache
 * path and the unload hook live in function-local statics that the setters replace and the other
 * functions read on each call, so a change takes effect from the next call. Image saving checks
 * both name parts before it touches the disk, then creates the folder and writes the file. The
 * time stamp and the random stem return plain text and leave the disk alone.
 */
#include "module/core/TrelkUtils.h"

#include "engine/async/Forget.h"

#include <fmt/format.h>

#include <ctime>
#include <random>

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace trelk {

namespace {

// A function-local static is built on first use, so code running during static initialisation can
// already call this.
std::filesystem::path& CachePathSetting() {
    static std::filesystem::path path;
    return path;
}

TrelkUtils::UnloadUnusedAssetsHook& HookSetting() {
    static TrelkUtils::UnloadUnusedAssetsHook hook;
    return hook;
}

// Compares whole path components: "a/../b" is refused, while "a..b" is an ordinary name and
// passes.
bool HasParentStep(const std::filesystem::path& path) {
    for (const auto& part : path) {
        if (part == "..") {
            return true;
        }
    }
    return false;
}

}  // namespace

// An empty setting means the default, so passing an empty path to the setter restores it. The
// folder itself is not created here.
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
    // A pass with no hook set is counted as well.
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
    // Joining an absolute path with operator/ would discard cacheFolder altogether, so such
    // folders are refused first. An empty folder name passes and puts the file directly in the
    // cache folder.
    if (directory.is_absolute() || directory.has_root_name() || HasParentStep(directory)) {
        throw std::invalid_argument("SaveImageLocally: the folder '" + directoryName +
                                    "' must stay inside the temporary cache");
    }
    // "a/b.png" is caught by its parent path; "." and ".." have none, so they are tested by name.
    if (imageName.empty() || name.has_parent_path() || name.is_absolute() || imageName == "." ||
        imageName == "..") {
        throw std::invalid_argument("SaveImageLocally: '" + imageName +
                                    "' is not a plain file name");
    }
    const std::filesystem::path folder = cacheFolder / directory;
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / name;
    // An existing file of the same name is replaced.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::filesystem::filesystem_error("SaveImageLocally: cannot open for writing", file,
                                                std::make_error_code(std::errc::io_error));
    }
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so a failed write, such as on a full disk, may only show
    // in the check after it.
    out.close();
    if (!out) {
        throw std::filesystem::filesystem_error("SaveImageLocally: writing failed", file,
                                                std::make_error_code(std::errc::io_error));
    }
    return file;
}

// Gives 17 digits in local time, year first, so names sort by time while the zone offset stays the
// same. 5 March 2024, 14:07:09.042 becomes "20240305140709042"; tm_year holds 124 and tm_mon 2
// there, hence the added 1900 and 1.
std::string TrelkUtils::LocalFileTimeStamp(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    // Fills the caller's own struct, where plain localtime would use a buffer shared between
    // threads.
    localtime_r(&seconds, &local);
    auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() %
        1000;
    if (milliseconds < 0) {
        milliseconds += 1000;
    }
    return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}{:03}", local.tm_year + 1900,
                       local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                       milliseconds);
}

// Picks 8 characters out of 36, about 2.8 trillion stems. Nothing checks for an existing file, so
// uniqueness is likely but not guaranteed.
std::string TrelkUtils::RandomFileStem() {
    static constexpr char Alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Each thread seeds its own generator once, so calls need no lock.
    thread_local std::mt19937 generator{std::random_device{}()};
    // The bounds are inclusive and sizeof counts the terminating null: 37 - 2 = 35, the index of
    // '9'.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof(Alphabet)) - 2);
    std::string stem(8, 'a');
    for (char& c : stem) {
        c = Alphabet[pick(generator)];
    }
    return stem;
}

}  // namespace trelk
