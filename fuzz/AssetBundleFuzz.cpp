// Fuzzes the bundle reader (bundles arrive from the content server). It reads files only, so each
// input is written to a scratch file first. A bad bundle must fail with AssetError (InvalidBundle)
// and nothing else; a bundle that opens lists unique safe paths whose bytes tile the file after
// the index, each reads back whole, and the writer packs what was read into a bundle that opens
// to the same files.
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/AssetPath.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using engine::AssetBundle;
using engine::AssetError;

constexpr std::uint64_t HeaderBytes = 16;

std::optional<AssetBundle> TryOpen(const std::filesystem::path& file) {
    try {
        return AssetBundle::Open(file);
    } catch (const AssetError& error) {
        fuzz::Check(error.Kind() == engine::AssetErrorKind::InvalidBundle,
                    "a bad bundle is InvalidBundle", error.what());
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path file = fuzz::ScratchFolder::Write("input.bundle", bytes);
    const std::optional<AssetBundle> bundle = TryOpen(file);
    if (!bundle) {
        return 0;
    }
    fuzz::Check(size >= HeaderBytes, "a bundle has its header");
    std::uint32_t indexBytes = 0;
    for (int i = 0; i < 4; ++i) {
        indexBytes |= std::uint32_t{data[12 + i]} << (8 * i);
    }
    std::uint64_t offset = HeaderBytes + indexBytes;
    std::vector<engine::BundleInput> contents;
    for (const engine::BundleFileInfo& info : bundle->Files()) {
        fuzz::Check(engine::IsSafeRelativePath(info.Path), "packed paths are safe", info.Path);
        fuzz::Check(bundle->Find(info.Path) == &info, "packed paths are unique", info.Path);
        fuzz::Check(info.Offset == offset, "packed files follow each other after the index");
        offset += info.Size;
        fuzz::Check(offset <= size, "packed files lie inside the bundle");
        std::vector<std::uint8_t> read = bundle->Read(info.Path);
        fuzz::Check(
            read.size() == info.Size &&
                (read.empty() || std::memcmp(read.data(), data + info.Offset, read.size()) == 0),
            "a packed file reads back as its bytes", info.Path);
        contents.push_back({info.Path, std::move(read)});
    }
    fuzz::Check(offset == size, "nothing follows the last packed file");

    const std::vector<std::uint8_t> rebuilt = engine::BuildAssetBundle(contents);
    const std::filesystem::path again = fuzz::ScratchFolder::Write(
        "rebuilt.bundle",
        std::string_view(reinterpret_cast<const char*>(rebuilt.data()), rebuilt.size()));
    const std::optional<AssetBundle> reopened = TryOpen(again);
    fuzz::Check(reopened.has_value() && reopened->Files().size() == contents.size(),
                "a bundle packed from what was read opens with the same files");
    for (const engine::BundleInput& content : contents) {
        fuzz::Check(reopened->Read(content.Path) == content.Bytes,
                    "a repacked file reads back as itself", content.Path);
    }
    return 0;
}
