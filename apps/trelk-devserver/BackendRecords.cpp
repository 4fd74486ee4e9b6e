#include "apps/trelk-devserver/BackendRecords.h"

#include "module/records/RecordError.h"
#include "module/records/RecordJson.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cctype>

namespace trelk::devserver {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::array PictureKeys{"screenShotPath", "sprayContextPath", "sprayPath"};

// The record is written out again for the records reader, and nlohmann writes recursively, so
// a deeply nested upload would exhaust the handler thread's stack (and take the server down).
// The records reader refuses texts nested deeper than this anyway.
constexpr int MaxRecordNesting = 256;

Json PictureObject(const std::optional<trelk::ImageData>& picture) {
    if (!picture) {
        return nullptr;
    }
    Json object = Json::object();
    object["url"] = picture->Url ? Json(*picture->Url) : Json(nullptr);
    return object;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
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
    Json document;
    const Json::parser_callback_t limitNesting = [](int depth, Json::parse_event_t event, Json&) {
        const bool opens =
            event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && depth >= MaxRecordNesting) {
            throw BadRequestError("the record nests arrays and objects deeper than " +
                                  std::to_string(MaxRecordNesting) + " levels");
        }
        return true;
    };
    try {
        document = Json::parse(json, limitNesting);
    } catch (const Json::exception& e) {
        // Not only parse_error: a number too large for a double is out_of_range.
        throw BadRequestError(std::string("the record is not JSON: ") + e.what());
    }
    if (!document.is_object()) {
        throw BadRequestError("the record must be a JSON object");
    }
    for (const char* key : PictureKeys) {
        auto it = document.find(key);
        if (it == document.end() || it->is_null() || it->is_object()) {
            continue;
        }
        if (!it->is_string()) {
            throw BadRequestError(std::string(key) + ": expected a text (a file path) or null");
        }
        Json object = Json::object();
        object["url"] = *it;
        *it = std::move(object);
    }
    try {
        return trelk::FromJson<trelk::TrelkData>(document.dump());
    } catch (const trelk::RecordError& e) {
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
            auto& picture = (*record.ImportedImages)[i].UserPicture;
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
    return StartsWithIgnoringCase(url, "http://") || StartsWithIgnoringCase(url, "https://");
}

}  // namespace trelk::devserver
