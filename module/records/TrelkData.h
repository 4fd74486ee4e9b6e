#pragma once
// The trelk record: what the publishing flow hands to the host and what discovery downloads
// from the backend inside a TrelkDetailData. Fields are in the order of their JSON keys; the
// JSON form itself is RecordJson.h's. Its sticker records have shared owners (Shared.h): the live
// content objects edit them in place, and a copy of a TrelkData shares them with the original.

#include "engine/base/math.h"
#include "module/records/DateTime.h"
#include "module/records/Nullable.h"
#include "module/records/SmallRecords.h"
#include "module/records/StickerRecords.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace trelk {

struct TrelkData {
    bool IsEditing = false;  // local flag; never written or read

    NullableString Id = "";                           // "id": the backend's id
    SharedList<SpriteSticker> StickersInformation;    // "stickers"
    SharedList<TextSticker> StickersTextInformation;  // "texts"
    SharedList<ImportedImageSticker> ImportedImages;  // "userPictures"
    CustomData CustomContent;                         // "customContent", as embedded JSON text
    std::optional<UserData> Owner;                    // "owner"
    NullableString Title;                             // "title"
    std::optional<ImageData> SprayImage;              // "sprayPath": main picture
    std::optional<ImageData> SprayThumbnail;          // "screenShotPath": the published photo
    std::optional<ImageData> SprayContext;            // "sprayContextPath": plain camera picture
    std::optional<GeoData> Location;                  // "geopoint"
    engine::Vector3 Orientation{0, 0, 1};             // "orientation"
    NullableList<engine::Vector3> Extents = std::vector<engine::Vector3>{};  // "extents"
    float Height = 0.0f;                                                     // "height"
    NullableString CloudAnchorId;                                            // "cloudAnchorId"
    DateTime CreatedAt;                                                      // "createdAt"
    DateTime UpdatedAt;                                                      // "updatedAt"
    NullableString Description = "";                                         // "comment"
    NullableString Hashtags;                                                 // "hashTags"
    bool IsCollaborate = false;                                              // "isCollaborate"
    std::int32_t VisibleType = 0;               // "visibleType": 0 public, else private
    NullableList<NullableString> SendToUsers;   // "sendToUsers"
    NullableList<NullableString> SendToGroups;  // "sendToGroups"
    std::int32_t Status = 0;                    // "status"
    std::optional<trelk::Charity> Charity;      // "charity"
    std::optional<VideoData> Video;             // "previewVideo"
    NullableString DataVersion;                 // "dataVersion"

    friend bool operator==(const TrelkData&, const TrelkData&) = default;
};

// The envelope in which the backend returns a record.
struct TrelkDetailData {
    std::optional<trelk::TrelkData> TrelkData;  // "spray"
    bool IsCollected = false;                   // "is_collected"
    std::int32_t CollectionCount = 0;           // "collection_count"

    friend bool operator==(const TrelkDetailData&, const TrelkDetailData&) = default;
};

struct PaginatedSprayData {
    NullableList<trelk::TrelkData> Sprays;  // "sprays"
    NullableString NextPageIndex;           // "nextPageIdx"

    friend bool operator==(const PaginatedSprayData&, const PaginatedSprayData&) = default;
};

}  // namespace trelk
