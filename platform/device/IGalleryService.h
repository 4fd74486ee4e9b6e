#pragma once
// The phone's picture gallery: saving pictures and videos into named albums, picking a picture,
// and loading a picked file as a texture.
//
// What the module may assume:
// - Main thread only, for every call.
// - Each operation answers at once with the permission state (the gallery asks the platform for
//   its storage permission itself, so ShouldAsk never comes back: a prompt that was needed has
//   been answered by then) and later, through its task, with the outcome. The task is always valid;
//   when the permission is not Granted it is already completed with a failure and nothing was done.
// - Tasks complete on the main thread, in a later frame than the call. Writing and copying files
//   and decoding pictures happen off the main thread; frames keep running meanwhile.
// - Failures (a full disk, a name that is not a plain file name, a file that is not a picture) come
//   back as results with an error text; no task throws.
// - Saving never overwrites: when the album already holds the name, the file is saved under a
//   free variant of it, and the result's Path says where.

#include "engine/async/Task.h"
#include "platform/device/Permissions.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Texture2D;
}

namespace platform {

struct GallerySaveResult {
    bool Success = false;
    // Where the file now lives; empty unless Success.
    std::filesystem::path Path;
    // Why not, unless Success.
    std::string Error;
};

struct GallerySave {
    PermissionStatus Permission = PermissionStatus::Denied;
    engine::Task<GallerySaveResult> Result;
};

struct GalleryPick {
    PermissionStatus Permission = PermissionStatus::Denied;
    // The picked file, or nullopt when the user cancelled (or the permission was refused).
    engine::Task<std::optional<std::filesystem::path>> Result;
};

struct GalleryImageLoad {
    // Readable RGBA32 or RGB24 texture, not yet applied; null when Error is set.
    std::shared_ptr<engine::Texture2D> Texture;
    std::string Error;
};

class IGalleryService {
public:
    virtual ~IGalleryService() = default;

    // `album` and `fileName` must be plain names (no folders); the bytes are stored as they are.
    [[nodiscard]] virtual GallerySave SaveImage(std::vector<std::uint8_t> bytes, std::string album,
                                                std::string fileName) = 0;
    // Copies `file` (left where it is) into `album` under `fileName`.
    [[nodiscard]] virtual GallerySave SaveVideo(std::filesystem::path file, std::string album,
                                                std::string fileName) = 0;
    // Opens the picker with `title`, offering files that match `mimeFilter` ("image/*").
    [[nodiscard]] virtual GalleryPick PickImage(std::string title, std::string mimeFilter) = 0;
    // Decodes a PNG or JPEG file into a texture whose larger side is at most `maxSize` pixels
    // (downscaled bilinearly, keeping the aspect; -1: no limit). `mipChain` and `linear` are the
    // texture's flags. Files that are not pictures, or larger than the decode budget, fail.
    [[nodiscard]] virtual engine::Task<GalleryImageLoad> LoadImageAtPath(std::filesystem::path path,
                                                                         int maxSize, bool mipChain,
                                                                         bool linear) = 0;
};

}  // namespace platform
