#pragma once
// The files the host uploads with a record, kept in one folder under names the store makes up
// itself (random hex and an extension for the detected type), so that nothing a client sends
// can choose or reach a path. The type comes from the bytes, not from what the client claims.
//
// Thread-safe: writes go to unique names; nothing is shared between calls.

#include "apps/trelk-devserver/RouteTable.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>

namespace trelk::devserver {

enum class FileKind { Picture, Video };

struct SniffedType {
    std::string ContentType;  // "image/jpeg"
    std::string Extension;    // ".jpg"
};

// JPEG, PNG or GIF for a picture; MP4 (an ISO base media file) for a video; nothing otherwise.
[[nodiscard]] std::optional<SniffedType> SniffFileType(std::string_view bytes, FileKind kind);

class FileStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FileStore {
public:
    // Creates `folder` when missing. Throws FileStoreError.
    explicit FileStore(std::filesystem::path folder);

    // Writes `bytes` under a new name with `extension` (".jpg") and returns the name. The file
    // appears whole or not at all (written aside, then renamed). Throws FileStoreError.
    [[nodiscard]] std::string Store(std::string_view bytes, std::string_view extension);
    // Stores an upload part the same way: a part spilled to a file of this folder is renamed into
    // place, one kept in memory is written. Throws FileStoreError.
    [[nodiscard]] std::string StorePart(const UploadPart& part, std::string_view extension);
    // Removes a file written by Store (when the record that named it could not be stored).
    void Remove(const std::string& name) noexcept;

    struct Removed {
        int Partial = 0;       // files still being written when a server stopped (".partial")
        int Unreferenced = 0;  // stored files no committed record names
    };
    // Removes what an earlier run left behind: every partial file, and every stored file whose
    // name is not in `referenced`. Files with names the store does not make are left alone.
    // Only while no upload is in progress (at start-up).
    Removed RemoveLeftovers(const std::unordered_set<std::string>& referenced);

    // Names look like "3f9c...e1.jpg": 32 lower-case hex digits and a known extension.
    [[nodiscard]] static bool IsStoredName(std::string_view name);

    [[nodiscard]] const std::filesystem::path& Folder() const { return _folder; }

private:
    std::filesystem::path _folder;
};

// `count` random bytes from the system's CSPRNG, as lower-case hex.
[[nodiscard]] std::string RandomHex(size_t count);

}  // namespace trelk::devserver
