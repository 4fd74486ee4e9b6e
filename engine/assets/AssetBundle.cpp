/*
 * Reads and builds bundles, the single-file form of several pack files. Open checks the header and
 * the index and turns the listed sizes into absolute offsets, without loading the packed data.
 * Find looks a path up in that list, and Read goes back to the file for just that slice.
 * BuildAssetBundle is the inverse and works wholly in memory. Both directions refuse unsafe and
 * repeated paths.
 */
#include "engine/assets/AssetBundle.h"

#include "engine/assets/AssetError.h"
#include "engine/assets/AssetPath.h"
#include "engine/base/JsonReader.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>

namespace engine {

namespace {

constexpr std::array<char, 8> Magic = {'T', 'R', 'E', 'L', 'K', 'B', 'N', 'D'};
// Checked before the index buffer is allocated, so a corrupt length field cannot demand up to 4
// GiB.
constexpr std::uint32_t MaxIndexBytes = 16u * 1024u * 1024u;
// 8 bytes of magic, 4 of version and 4 of index length.
constexpr std::uint64_t HeaderBytes = 16;

// Built from single bytes, so neither the host's byte order nor alignment matters: 01 02 00 00
// gives 1 + 2 * 256 = 513. The casts come before the shifts because a plain byte would be promoted
// to a signed int.
std::uint32_t ReadU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Returns the position after the four bytes so that calls can be chained; the caller provides the
// room.
std::uint8_t* WriteU32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        *out++ = static_cast<std::uint8_t>((value >> (8 * i)) & 0xffu);
    }
    return out;
}

[[noreturn]] void Invalid(const std::filesystem::path& file, const std::string& problem) {
    throw AssetError(AssetErrorKind::InvalidBundle,
                     fmt::format("bundle {}: {}", file.filename().string(), problem));
}

}  // namespace

AssetBundle AssetBundle::Open(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw AssetError(AssetErrorKind::MissingFile,
                         fmt::format("bundle {} cannot be opened", file.string()));
    }
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    // tellg reports failure as -1, which would become a huge size if converted to unsigned
    // unchecked.
    if (end < 0) {
        Invalid(file, "its size cannot be read");
    }
    const auto fileSize = static_cast<std::uint64_t>(end);
    in.seekg(0, std::ios::beg);
    if (fileSize < HeaderBytes) {
        Invalid(file, fmt::format("{} bytes is shorter than the header", fileSize));
    }
    std::array<unsigned char, HeaderBytes> header{};
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    if (!in || std::memcmp(header.data(), Magic.data(), Magic.size()) != 0) {
        Invalid(file, "it does not start with TRELKBND");
    }
    const std::uint32_t version = ReadU32(header.data() + 8);
    if (version != FormatVersion) {
        Invalid(file, fmt::format("format version {} is not {}", version, FormatVersion));
    }
    const std::uint32_t indexBytes = ReadU32(header.data() + 12);
    // HeaderBytes is 64 bits wide, so the sum cannot wrap. Past this point the data start is known
    // to lie within the file.
    if (indexBytes > MaxIndexBytes || HeaderBytes + indexBytes > fileSize) {
        Invalid(file, fmt::format("index of {} bytes does not fit the file", indexBytes));
    }
    std::string indexText(indexBytes, '\0');
    in.read(indexText.data(), indexBytes);
    if (!in) {
        Invalid(file, "the index cannot be read");
    }
    AssetBundle bundle;
    bundle._file = file;
    // Start of the next packed file; it never exceeds fileSize. With a 100-byte index, files of 10
    // and 20 bytes get offsets 116 and 126, and the bundle must end at 146.
    std::uint64_t offset = HeaderBytes + indexBytes;
    try {
        const nlohmann::json index = JsonReader::Parse(indexText);
        std::set<std::string, std::less<>> seen;
        for (const JsonReader& item : JsonReader(index).Get("files").Items()) {
            const JsonReader pathValue = item.Get("path");
            std::string path = pathValue.String();
            if (!IsSafeRelativePath(path)) {
                pathValue.Refuse("a safe relative path");
            }
            if (!seen.insert(path).second) {
                pathValue.Refuse("a path not listed before");
            }
            const JsonReader sizeValue = item.Get("size");
            // Checked before the conversion, since get would turn -1 or 1.5 into some unsigned
            // number instead of refusing it.
            if (!sizeValue.Value().is_number_unsigned()) {
                sizeValue.Refuse("a size in bytes");
            }
            const auto size = sizeValue.Value().get<std::uint64_t>();
            // Compares with the room left instead of testing offset + size, which could wrap for a
            // huge listed size.
            if (size > fileSize - offset) {
                Invalid(file,
                        fmt::format("\"{}\" ({} bytes) runs past the end of the file", path, size));
            }
            bundle._files.push_back({std::move(path), offset, size});
            offset += size;
        }
    } catch (const JsonReadError& error) {
        Invalid(file, fmt::format("index: {}", error.what()));
    }
    // The loop has already ruled out overruns, so a difference here means surplus bytes and the
    // subtraction is positive.
    if (offset != fileSize) {
        Invalid(file, fmt::format("{} bytes follow the last packed file", fileSize - offset));
    }
    return bundle;
}

// Linear search by exact path. The pointer leads into _files and is valid only as long as that
// list; null means not found.
const BundleFileInfo* AssetBundle::Find(std::string_view path) const {
    for (const auto& info : _files) {
        if (info.Path == path) {
            return &info;
        }
    }
    return nullptr;
}

std::vector<std::uint8_t> AssetBundle::Read(std::string_view path) const {
    const BundleFileInfo* info = Find(path);
    if (info == nullptr) {
        throw AssetError(AssetErrorKind::MissingFile, fmt::format("bundle {} holds no file {}",
                                                                  _file.filename().string(), path));
    }
    // Opened anew for each call, so the bundle keeps no file handle and parallel reads share no
    // stream position. If the file was removed or cut short since Open, the stream fails and the
    // check below reports Io.
    std::ifstream in(_file, std::ios::binary);
    std::vector<std::uint8_t> bytes(info->Size);
    in.seekg(static_cast<std::streamoff>(info->Offset));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) {
        throw AssetError(AssetErrorKind::Io, fmt::format("bundle {}: {} cannot be read",
                                                         _file.filename().string(), path));
    }
    return bytes;
}

std::vector<std::uint8_t> BuildAssetBundle(const std::vector<BundleInput>& files) {
    nlohmann::json list = nlohmann::json::array();
    std::set<std::string, std::less<>> seen;
    size_t dataBytes = 0;
    // First pass: checks every path and adds up the sizes before any output is allocated.
    for (const auto& file : files) {
        if (!IsSafeRelativePath(file.Path)) {
            throw std::invalid_argument("BuildAssetBundle: unsafe path \"" + file.Path + "\"");
        }
        if (!seen.insert(file.Path).second) {
            throw std::invalid_argument("BuildAssetBundle: \"" + file.Path + "\" appears twice");
        }
        list.push_back({{"path", file.Path}, {"size", file.Bytes.size()}});
        dataBytes += file.Bytes.size();
    }
    // The index must be complete before the output is sized, because its length goes into both the
    // header and the total.
    const std::string index = nlohmann::json{{"files", list}}.dump();
    // Sized once and filled in place (GCC 12 misreads inserts after reserve as overflows).
    std::vector<std::uint8_t> out(HeaderBytes + index.size() + dataBytes);
    std::uint8_t* cursor = out.data();
    std::memcpy(cursor, Magic.data(), Magic.size());
    cursor += Magic.size();
    cursor = WriteU32(cursor, AssetBundle::FormatVersion);
    cursor = WriteU32(cursor, static_cast<std::uint32_t>(index.size()));
    std::memcpy(cursor, index.data(), index.size());
    cursor += index.size();
    // Must follow the same order as the index, since offsets are not stored and Open derives them
    // from the order and the sizes.
    for (const auto& file : files) {
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!file.Bytes.empty()) {
            std::memcpy(cursor, file.Bytes.data(), file.Bytes.size());
            cursor += file.Bytes.size();
        }
    }
    return out;
}

}  // namespace engine
