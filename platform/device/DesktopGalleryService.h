#pragma once
// The gallery of a simulated phone: each album is a folder under "<device storage>/Albums", and
// picks are scripted. Files are written on the shared thread pool through a temporary beside the
// target, so a failed write leaves nothing half-written and never replaces an existing file.

#include "platform/device/DesktopPermissionService.h"
#include "platform/device/DeviceRecord.h"
#include "platform/device/IGalleryService.h"

#include <deque>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

class DesktopGalleryService final : public IGalleryService {
public:
    DesktopGalleryService(std::filesystem::path storageFolder,
                          DesktopPermissionService& permissions, DeviceRecord& record);

    // Needs the storage-write permission.
    [[nodiscard]] GallerySave SaveImage(std::vector<std::uint8_t> bytes, std::string album,
                                        std::string fileName) override;
    [[nodiscard]] GallerySave SaveVideo(std::filesystem::path file, std::string album,
                                        std::string fileName) override;
    // Needs the storage-read permission. Answers, in the next frame, the next scripted pick.
    [[nodiscard]] GalleryPick PickImage(std::string title, std::string mimeFilter) override;
    [[nodiscard]] engine::Task<GalleryImageLoad> LoadImageAtPath(std::filesystem::path path,
                                                                 int maxSize, bool mipChain,
                                                                 bool linear) override;

    // Scripting. What the next pick returns: a file, or nullopt for a cancelled picker. With
    // nothing queued a pick is cancelled.
    void QueuePick(std::optional<std::filesystem::path> file);
    // Non-empty: every save fails with this error (a full disk) until cleared.
    void SetSaveError(std::string error) { _saveError = std::move(error); }

    [[nodiscard]] std::filesystem::path AlbumFolder(const std::string& album) const;
    // The files of an album, by name.
    [[nodiscard]] std::vector<std::filesystem::path> AlbumFiles(const std::string& album) const;

private:
    GallerySave Save(std::string action, std::vector<std::uint8_t> bytes,
                     std::filesystem::path source, std::string album, std::string fileName);
    engine::Task<GallerySaveResult> RunSave(std::string action, std::vector<std::uint8_t> bytes,
                                            std::filesystem::path source, std::string album,
                                            std::string fileName);

    std::filesystem::path _albumsFolder;
    DesktopPermissionService& _permissions;
    DeviceRecord& _record;
    std::deque<std::optional<std::filesystem::path>> _picks;
    std::string _saveError;
};

}  // namespace platform
