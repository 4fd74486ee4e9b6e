/*
 * Keeps uploaded files in one folder under random names and recognises their type from their
 * leading bytes. Content held in memory is written to a partial file and renamed, while a part
 * already spooled to disk is only renamed, so a final name never shows half-written content.
 * IsStoredName defines which names belong to the store, and storing, removing and the start-up
 * clean-up all rely on it.
 */
#include "apps/trelk-devserver/FileStore.h"

#include <openssl/rand.h>

#include <array>
#include <fstream>
#include <system_error>
#include <vector>

namespace trelk::devserver {

namespace {

// Two digits per random byte, so a name carries 16 random bytes.
constexpr size_t NameHexDigits = 32;
// Each extension is four characters long, which the length check in IsStoredName counts on.
constexpr std::array KnownExtensions{std::string_view(".jpg"), std::string_view(".png"),
                                     std::string_view(".gif"), std::string_view(".mp4")};

// substr stops at the end of the data, so input shorter than the prefix compares unequal instead
// of failing.
bool StartsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

// Looks at content only, never at a claimed name or type. A kind other than Picture is tested as
// MP4, where the first four bytes are the box size and the type follows at offset 4. Unknown or
// too short data gives nullopt.
std::optional<SniffedType> SniffFileType(std::string_view bytes, FileKind kind) {
    if (kind == FileKind::Picture) {
        if (StartsWith(bytes, "\xFF\xD8\xFF")) {
            return SniffedType{"image/jpeg", ".jpg"};
        }
        if (StartsWith(bytes, "\x89PNG\r\n\x1A\n")) {
            return SniffedType{"image/png", ".png"};
        }
        if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) {
            return SniffedType{"image/gif", ".gif"};
        }
        return std::nullopt;
    }
    // An MP4 starts with a box whose type is "ftyp".
    if (bytes.size() >= 12 && bytes.substr(4, 4) == "ftyp") {
        return SniffedType{"video/mp4", ".mp4"};
    }
    return std::nullopt;
}

// `count` is in bytes, so the text is twice as long: 16 gives 32 digits. The high half of a byte
// comes first, making 0xAF "af".
std::string RandomHex(size_t count) {
    std::vector<unsigned char> bytes(count);
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw FileStoreError("the random generator failed");
    }
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text += Digits[byte >> 4];
        text += Digits[byte & 0x0f];
    }
    return text;
}

FileStore::FileStore(std::filesystem::path folder) : _folder(std::move(folder)) {
    std::error_code error;
    std::filesystem::create_directories(_folder, error);
    if (error) {
        throw FileStoreError("cannot create " + _folder.string() + ": " + error.message());
    }
}

// Accepts exactly 32 lowercase hex digits and a known extension, 36 characters in all; uppercase
// digits are refused.
bool FileStore::IsStoredName(std::string_view name) {
    if (name.size() != NameHexDigits + 4) {
        return false;
    }
    for (size_t i = 0; i < NameHexDigits; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    const std::string_view extension = name.substr(NameHexDigits);
    for (const auto known : KnownExtensions) {
        if (extension == known) {
            return true;
        }
    }
    return false;
}

std::string FileStore::Store(std::string_view bytes, std::string_view extension) {
    const std::string name = RandomHex(NameHexDigits / 2) + std::string(extension);
    // The digits are valid by construction, so only the extension can fail, and it does so before
    // anything is written.
    if (!IsStoredName(name)) {
        throw FileStoreError("unknown file extension '" + std::string(extension) + "'");
    }
    const std::filesystem::path target = _folder / name;
    const std::filesystem::path partial = _folder / (name + ".partial");
    {
        // The inner scope closes the stream before the rename below.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushed before the check, so that an error in writing buffered bytes is seen too.
        out.flush();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            throw FileStoreError("cannot write " + partial.string());
        }
    }
    std::error_code error;
    // Both paths are in the same folder, so this is a plain rename and copies no data.
    std::filesystem::rename(partial, target, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw FileStoreError("cannot store " + target.string() + ": " + error.message());
    }
    return name;
}

// A part kept in memory goes through Store. A spilled one is complete on disk and is moved to its
// new name; if that fails, the spool file stays where it was.
std::string FileStore::StorePart(const UploadPart& part, std::string_view extension) {
    if (!part.Spilled()) {
        return Store(part.Content, extension);
    }
    const std::string name = RandomHex(NameHexDigits / 2) + std::string(extension);
    if (!IsStoredName(name)) {
        throw FileStoreError("unknown file extension '" + std::string(extension) + "'");
    }
    std::error_code error;
    std::filesystem::rename(part.SpoolFile, _folder / name, error);
    if (error) {
        throw FileStoreError("cannot store " + name + ": " + error.message());
    }
    return name;
}

// Ignores a name the store could not have made and a file that is already gone.
void FileStore::Remove(const std::string& name) noexcept {
    if (!IsStoredName(name)) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove(_folder / name, ignored);
}

// Needs the complete set of names the records refer to, as a stored file missing from it is
// deleted. Files that are neither partial nor named like stored ones are left alone. If the folder
// cannot be read, the loop does not run and both counts stay 0.
FileStore::Removed FileStore::RemoveLeftovers(const std::unordered_set<std::string>& referenced) {
    Removed removed;
    std::error_code error;
    // Paths are collected first because deleting entries during the iteration could affect what it
    // still returns.
    std::vector<std::filesystem::path> doomed;
    for (const auto& entry : std::filesystem::directory_iterator(_folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".partial")) {
            doomed.push_back(entry.path());
            ++removed.Partial;
        } else if (IsStoredName(name) && !referenced.contains(name)) {
            doomed.push_back(entry.path());
            ++removed.Unreferenced;
        }
    }
    for (const auto& path : doomed) {
        std::filesystem::remove(path, error);
    }
    return removed;
}

}  // namespace trelk::devserver
