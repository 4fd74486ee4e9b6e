#pragma once
// A bundle: several pack files in one file, so that remote content downloads and caches as a
// unit and is checked with one checksum. Layout (little-endian):
//
// clang-format off
//   "TRELKBND"          8 bytes
//   format version      uint32, 1
//   index length N      uint32, at most 16 MiB
//   index               N bytes of JSON:
//                       {"files": [{"path": "templates/box.json", "size": 123}, ...]}
//   data                the files' bytes, one after the other in index order, nothing after
// clang-format on
//
// Paths are safe relative paths (AssetPath.h) and unique. A bundle is outside input: reading one
// checks every rule above and throws AssetError (InvalidBundle) naming the file and the rule; a
// fault in the index also names its key path ("bundle b.bundle: index: files[2].path: expected a
// safe relative path, got \"../x\""). The index nests at most 64 levels.
// Any thread; a bundle object is read-only after Open.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct BundleFileInfo {
    std::string Path;
    std::uint64_t Offset = 0;  // from the start of the bundle file
    std::uint64_t Size = 0;
};

struct BundleInput {
    std::string Path;
    std::vector<std::uint8_t> Bytes;
};

class AssetBundle {
public:
    static constexpr std::uint32_t FormatVersion = 1;

    [[nodiscard]] static AssetBundle Open(const std::filesystem::path& file);

    [[nodiscard]] const std::filesystem::path& File() const { return _file; }
    [[nodiscard]] const std::vector<BundleFileInfo>& Files() const { return _files; }
    [[nodiscard]] const BundleFileInfo* Find(std::string_view path) const;
    // The bytes of one packed file; AssetError (MissingFile) when the bundle has no such path.
    [[nodiscard]] std::vector<std::uint8_t> Read(std::string_view path) const;

private:
    std::filesystem::path _file;
    std::vector<BundleFileInfo> _files;
};

// The bytes of a bundle holding `files` in the given order. Throws std::invalid_argument for an
// unsafe or repeated path.
[[nodiscard]] std::vector<std::uint8_t> BuildAssetBundle(const std::vector<BundleInput>& files);

}  // namespace engine
