#pragma once
// The trelk record in the two shapes the devserver meets: as the module publishes it (the three
// picture keys "screenShotPath", "sprayContextPath", "sprayPath" flattened to texts, the files
// named by local paths) and as the backend serves it (every picture an {"url": ...} object).
// The record's own reading and writing are module/records'; only the picture keys are
// converted here.

#include "apps/trelk-devserver/FileStore.h"
#include "module/records/TrelkData.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace trelk::devserver {

// A client sent something the server cannot take; the message is meant for the client.
class BadRequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a record as the publishing flow hands it to the host, with the records' own reader of
// the published form (the picture keys texts or null). Throws BadRequestError naming the problem.
[[nodiscard]] trelk::TrelkData ReadPublishedRecord(std::string_view json);

// The backend's form of `record`.
[[nodiscard]] std::string ToBackendJson(const trelk::TrelkData& record);
// Throws trelk::RecordError.
[[nodiscard]] trelk::TrelkData FromBackendJson(std::string_view json);

// One file a record refers to by address, and the multipart part that carries it when the
// host uploads the record. `Url` points into the record given to FileSlots.
struct FileSlot {
    std::string PartName;
    FileKind Kind = FileKind::Picture;
    trelk::NullableString* Url = nullptr;
};

// The record's file references, in this order and with these part names:
//   "screenShot"            SprayThumbnail  (screenShotPath: the watermarked photo)
//   "sprayContext"          SprayContext    (sprayContextPath: the plain camera picture)
//   "sprayImage"            SprayImage      (sprayPath: the main picture, "" when published)
//   "userPicture0", ...     ImportedImages[i].UserPicture (imported photos, by list index)
//   "previewVideo"          Video.VideoUrl  (the photosphere video)
//   "previewVideoThumbnail" Video.ThumbnailUrl
// Entries the record does not have (no video, no picture record) give no slot.
[[nodiscard]] std::vector<FileSlot> FileSlots(trelk::TrelkData& record);

// An http:// or https:// address, which a record keeps as it is.
[[nodiscard]] bool IsRemoteAddress(std::string_view url);

}  // namespace trelk::devserver
