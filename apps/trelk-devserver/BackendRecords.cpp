/*
 * Converts records between the published and the backend form, and lists the places in a record
 * that hold file addresses. An upload is read with ReadPublishedRecord, its addresses are
 * rewritten through the pointers from FileSlots, and ToBackendJson writes the result;
 * FromBackendJson reads that form back. The slots alias the record, so they must be used while it
 * stays where it is.
 */
#include "apps/trelk-devserver/BackendRecords.h"

#include "module/records/RecordError.h"
#include "module/records/RecordJson.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cctype>

namespace trelk::devserver {

namespace {

using Json = nlohmann::ordered_json;

// An absent picture becomes null, while a picture without an address becomes {"url": null}, so the
// two cases stay apart in the backend form.
Json PictureObject(const std::optional<trelk::ImageData>& picture) {
    if (!picture) {
        return nullptr;
    }
    Json object = Json::object();
    object["url"] = picture->Url ? Json(*picture->Url) : Json(nullptr);
    return object;
}

bool StartsWithLowercasePrefix(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

trelk::TrelkData ReadPublishedRecord(std::string_view json) {
    try {
        return trelk::FromPublishedJson(json);
    } catch (const trelk::RecordError& e) {
        // An empty path means the problem lies with the document as a whole. Text that does not
        // parse is told apart first, since the next test would also catch it.
        if (e.Path().empty() && e.Problem().starts_with("invalid JSON")) {
            throw BadRequestError("the record is not JSON: " + e.Problem());
        }
        if (e.Path().empty()) {
            throw BadRequestError("the record must be a JSON object: " + e.Problem());
        }
        throw BadRequestError(std::string("the record cannot be read: ") + e.what());
    }
}

std::string ToBackendJson(const trelk::TrelkData& record) {
    // The published form has every key; only the flattened pictures need their objects back,
    // and those come from the record itself (the published "sprayPath" is always "").
    Json document = Json::parse(trelk::ToJson(record));
    document["screenShotPath"] = PictureObject(record.SprayThumbnail);
    document["sprayContextPath"] = PictureObject(record.SprayContext);
    document["sprayPath"] = PictureObject(record.SprayImage);
    return document.dump();
}

trelk::TrelkData FromBackendJson(std::string_view json) {
    return trelk::FromJson<trelk::TrelkData>(json);
}

// The pointers dangle once the record is destroyed or its picture list reallocates. An imported
// image without a picture gives no slot but keeps its index: pictures at 0 and 2 give
// "userPicture0" and "userPicture2". A slot's address may still be null, so callers must test it.
std::vector<FileSlot> FileSlots(trelk::TrelkData& record) {
    std::vector<FileSlot> slots;
    if (record.SprayThumbnail) {
        slots.push_back({"screenShot", FileKind::Picture, &record.SprayThumbnail->Url});
    }
    if (record.SprayContext) {
        slots.push_back({"sprayContext", FileKind::Picture, &record.SprayContext->Url});
    }
    if (record.SprayImage) {
        slots.push_back({"sprayImage", FileKind::Picture, &record.SprayImage->Url});
    }
    if (record.ImportedImages) {
        for (size_t i = 0; i < record.ImportedImages->size(); ++i) {
            auto& picture = (*record.ImportedImages)[i]->UserPicture;
            if (picture) {
                slots.push_back(
                    {"userPicture" + std::to_string(i), FileKind::Picture, &picture->Url});
            }
        }
    }
    if (record.Video) {
        slots.push_back({"previewVideo", FileKind::Video, &record.Video->VideoUrl});
        slots.push_back({"previewVideoThumbnail", FileKind::Picture, &record.Video->ThumbnailUrl});
    }
    return slots;
}

bool IsRemoteAddress(std::string_view url) {
    return StartsWithLowercasePrefix(url, "http://") || StartsWithLowercasePrefix(url, "https://");
}

}  // namespace trelk::devserver
