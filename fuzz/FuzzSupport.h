#pragma once
// What the fuzz targets share: a contract check that names the broken rule before aborting (so
// that the crash report says which promise failed, not only where), and a scratch folder of the
// process for the parsers that only read files.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace fuzz {

[[noreturn]] inline void Violation(const char* rule, std::string_view detail = {}) {
    std::fprintf(stderr, "==fuzz== contract violated: %s\n", rule);
    if (!detail.empty()) {
        std::fprintf(stderr, "==fuzz== %.*s\n", static_cast<int>(detail.size()), detail.data());
    }
    std::abort();
}

inline void Check(bool condition, const char* rule, std::string_view detail = {}) {
    if (!condition) {
        Violation(rule, detail);
    }
}

// A folder made once per process (libFuzzer's -fork and -jobs run several at once) and
// removed at exit.
class ScratchFolder {
public:
    static const std::filesystem::path& Path() {
        static ScratchFolder folder;
        return folder._path;
    }

    // Writes `bytes` to `name` in the scratch folder, replacing what was there.
    static std::filesystem::path Write(const std::filesystem::path& name, std::string_view bytes) {
        const std::filesystem::path file = Path() / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        Check(static_cast<bool>(out), "the harness can write its scratch file", file.string());
        return file;
    }

private:
    ScratchFolder() {
        const std::filesystem::path base = std::filesystem::exists("/dev/shm")
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "trelk-fuzz-XXXXXX").string();
        Check(::mkdtemp(pattern.data()) != nullptr, "the harness can make its scratch folder");
        _path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }

    std::filesystem::path _path;
};

}  // namespace fuzz
