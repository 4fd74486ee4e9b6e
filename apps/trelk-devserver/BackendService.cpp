/*
 * Answers the token-protected spray, collection and donation routes from the database and the file
 * store. Each handler checks its input, looks up the spray where one is named, and then reads or
 * changes the database for the calling user. Publishing first validates the complete upload, then
 * stores the files, points the record at them and inserts it. Records are kept with addresses
 * relative to the server, and the origin is put in front only when a spray is read.
 */
#include "apps/trelk-devserver/BackendService.h"

#include "apps/trelk-devserver/BackendRecords.h"
#include "apps/trelk-devserver/WebEnvelope.h"
#include "module/records/BackendBodies.h"
#include "module/records/RecordError.h"
#include "module/records/RecordJson.h"
#include "module/records/WebResponse.h"

#include <nlohmann/json.hpp>

#include <map>
#include <set>

namespace trelk::devserver {

namespace {

constexpr std::string_view FilesPrefix = "/files/";
constexpr size_t SprayIdHexBytes = 10;
// The record part is read whole into memory: records are a few megabytes at most.
constexpr std::uint64_t MaxRecordBytes = std::uint64_t{16} * 1024 * 1024;
// Enough of a file to judge its type.
constexpr std::size_t SniffBytes = 16;

void SendBadRequest(HttpResponse& response, std::string_view message) {
    SendEnvelope(response, 400, message);
}

void SendSprayNotFound(HttpResponse& response) {
    SendEnvelope(response, 404, "Spray not found");
}

// Served files are stored as "/files/NAME" and answered with the address clients reach.
void ResolveFileAddresses(trelk::TrelkData& record, const std::string& origin) {
    // Only addresses with the server's own prefix change: "/files/a.jpg" becomes the origin
    // followed by "/files/a.jpg". Remote addresses, empty texts and nulls stay as they are. The
    // assignment writes into `record` itself through the slot's pointer.
    for (const FileSlot& slot : FileSlots(record)) {
        if (*slot.Url && slot.Url->value().starts_with(FilesPrefix)) {
            *slot.Url = origin + **slot.Url;
        }
    }
}

template <class T>
T ReadBody(const HttpRequest& request) {
    try {
        return trelk::FromJson<T>(request.Body);
    } catch (const trelk::RecordError& e) {
        throw BadRequestError(std::string("the body cannot be read: ") + e.what());
    }
}

// The spray id of a collection or donation body: present and well formed.
std::string RequireSprayId(const trelk::NullableString& id, std::string_view key) {
    // Missing and empty ids get a message of their own, so a client can tell a forgotten key from
    // a malformed value. The test also has to come before the dereference below.
    if (!id || id->empty()) {
        throw BadRequestError("\"" + std::string(key) + "\" is required");
    }
    if (!BackendService::IsValidSprayId(*id)) {
        throw BadRequestError("\"" + std::string(key) + "\" is not a valid spray id");
    }
    return *id;
}

// Runs a handler body, turning the client's mistakes into 400 answers.
template <class F>
void AnswerBadRequests(HttpResponse& response, F&& body) {
    // Only BadRequestError is turned into an answer here. Other exceptions, such as a RecordError
    // from a stored record that does not read, leave the handler, because they are not the
    // client's mistake.
    try {
        body();
    } catch (const BadRequestError& e) {
        SendBadRequest(response, e.what());
    }
}

}  // namespace

BackendService::BackendService(DevDatabase& database, FileStore& files,
                               const ServerAddress& address, std::string apiVersion)
    : _database(database), _files(files), _address(address), _apiVersion(std::move(apiVersion)) {
}

bool BackendService::IsValidSprayId(std::string_view id) {
    if (id.empty() || id.size() > 64) {
        return false;
    }
    for (const char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

void BackendService::AddRoutes(RouteTable& routes) {
    // The prefix goes into regular expressions, so its special characters are escaped; an
    // unescaped '.' would match any character. The handlers capture `this`, so the service must
    // live as long as the routes are used.
    const std::string api = RegexEscape(_apiVersion);
    routes.Add("GET", api + "posts/spray/([^/]+)/", RouteAccess::Token, RouteBody::None,
               [this](const RequestContext& c, HttpResponse& r) { GetSpray(c, r); });
    routes.Add("POST", api + "posts/spray/", RouteAccess::Token, RouteBody::Multipart,
               [this](const RequestContext& c, HttpResponse& r) { PublishSpray(c, r); });
    routes.Add("POST", api + "posts/collection/create/", RouteAccess::Token, RouteBody::Json,
               [this](const RequestContext& c, HttpResponse& r) { ChangeCollection(c, r, true); });
    routes.Add("POST", api + "posts/collection/delete/", RouteAccess::Token, RouteBody::Json,
               [this](const RequestContext& c, HttpResponse& r) { ChangeCollection(c, r, false); });
    routes.Add("POST", api + "posts/donation-form/create/", RouteAccess::Token, RouteBody::Json,
               [this](const RequestContext& c, HttpResponse& r) { CreateDonation(c, r); });
}

void BackendService::GetSpray(const RequestContext& context, HttpResponse& response) {
    // The route pattern accepts anything without a slash, so the id still has to pass the stricter
    // check before it is used in the lookup.
    const std::string id = context.Request.Matches[1];
    if (!IsValidSprayId(id)) {
        SendBadRequest(response, "not a valid spray id");
        return;
    }
    const std::optional<std::string> stored = _database.FindSpray(id);
    if (!stored) {
        SendSprayNotFound(response);
        return;
    }
    // The stored text is read into a record, changed and written again because the addresses are
    // easiest to reach through FileSlots. Only this copy gets the origin, so the stored record
    // stays valid when the server's address changes.
    trelk::TrelkData record = FromBackendJson(*stored);
    ResolveFileAddresses(record, _address.Origin);

    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    data["spray"] = nlohmann::ordered_json::parse(ToBackendJson(record));
    data["is_collected"] = _database.IsCollected(context.UserId, id);
    data["collection_count"] = _database.CollectionCount(id);
    SendEnvelope(response, 200, "OK", data.dump());
}

void BackendService::PublishSpray(const RequestContext& context, HttpResponse& response) {
    AnswerBadRequests(response, [&] {
        const std::vector<UploadPart>& parts = context.Request.Parts;
        std::map<std::string, const UploadPart*> byName;
        for (const UploadPart& part : parts) {
            // emplace refuses a name that is already in the map, which is how a repeated part is
            // noticed. The map points into the request's part list, so it must not outlive the
            // request.
            if (!byName.emplace(part.Name, &part).second) {
                throw BadRequestError("the part \"" + part.Name + "\" is given more than once");
            }
        }
        const auto sprayPart = byName.find("spray");
        if (sprayPart == byName.end()) {
            throw BadRequestError("missing the part \"spray\" with the record JSON");
        }
        const std::optional<std::string> recordJson = sprayPart->second->ReadAll(MaxRecordBytes);
        if (!recordJson) {
            throw BadRequestError("the part \"spray\" is larger than " +
                                  std::to_string(MaxRecordBytes) + " bytes");
        }
        trelk::TrelkData record = ReadPublishedRecord(*recordJson);

        // One checked file waiting to be stored: the place in the record that names it, the part
        // with its bytes, and the type found in them. Collecting these first lets a later bad part
        // refuse the upload before anything is on disk.
        struct Upload {
            FileSlot Slot;
            const UploadPart* Part;
            SniffedType Type;
        };
        std::vector<Upload> uploads;
        std::set<std::string> claimed{"spray"};
        for (const FileSlot& slot : FileSlots(record)) {
            const auto part = byName.find(slot.PartName);
            // Null, empty and remote addresses need no upload. The null test must come first,
            // since the other two read the value.
            const bool namesLocalFile =
                *slot.Url && !slot.Url->value().empty() && !IsRemoteAddress(**slot.Url);
            if (!namesLocalFile) {
                continue;  // a part for it is left unclaimed and refused below
            }
            if (part == byName.end()) {
                throw BadRequestError("the record names the file \"" + **slot.Url +
                                      "\" but the part \"" + slot.PartName + "\" is missing");
            }
            // The type comes from the first bytes and the slot's kind, so a picture sent as
            // "previewVideo" is refused whatever its name claims. It also supplies the extension
            // and content type used for storing.
            const auto type = SniffFileType(part->second->Head(SniffBytes), slot.Kind);
            if (!type) {
                throw BadRequestError(
                    "the part \"" + slot.PartName + "\" is not " +
                    (slot.Kind == FileKind::Video ? "an MP4 video" : "a JPEG, PNG or GIF picture"));
            }
            uploads.push_back({slot, part->second, *type});
            claimed.insert(slot.PartName);
        }
        // Whatever was not matched to a local file is refused. For example, with "sprayPath"
        // empty, a "sprayImage" part is never claimed and ends here, as does a part with a
        // misspelt name.
        for (const auto& [name, part] : byName) {
            if (!claimed.contains(name)) {
                throw BadRequestError("unexpected part \"" + name +
                                      "\": the record names no file for it");
            }
        }

        // Everything is valid: only now is anything written.
        std::vector<DevDatabase::StoredFile> stored;
        try {
            // Each stored file is noted in `stored` before the next one is written, so the cleanup
            // below knows what to remove. The local path in the record is replaced by the served
            // address, for instance "/files/" plus the name StorePart returned.
            for (const Upload& upload : uploads) {
                const std::string name = _files.StorePart(*upload.Part, upload.Type.Extension);
                stored.push_back(
                    {name, upload.Type.ContentType, static_cast<std::int64_t>(upload.Part->Size)});
                *upload.Slot.Url = std::string(FilesPrefix) + name;
            }
            // This runs after the addresses were rewritten, so the main picture takes over the
            // photo's served address and not the phone's local path. Both pictures then refer to
            // the same stored file. A main picture with an address is left alone.
            const bool hasMainPicture =
                record.SprayImage && record.SprayImage->Url && !record.SprayImage->Url->empty();
            if (!hasMainPicture && record.SprayThumbnail && record.SprayThumbnail->Url) {
                record.SprayImage = trelk::ImageData{record.SprayThumbnail->Url};
            }
            const std::string id = RandomHex(SprayIdHexBytes);
            record.Id = id;
            // The owner's id comes from the token's user and overrides what the record claims;
            // other owner fields the client sent are kept.
            if (!record.Owner) {
                record.Owner = trelk::UserData{};
            }
            record.Owner->UserId = context.UserId;
            _database.InsertSpray(id, context.UserId, ToBackendJson(record), stored);

            trelk::WebResponse<trelk::CreateTrelkResponse> answer;
            answer.Code = 200;
            answer.Message = "OK";
            answer.Data = trelk::CreateTrelkResponse{id};
            response.Status = 200;
            response.SetContent(trelk::ToJson(answer), "application/json");
        } catch (...) {
            // When storing a later part or inserting the record throws, the files written so far
            // would belong to no spray, so they are removed. The exception is passed on, and only
            // a BadRequestError becomes a 400.
            for (const auto& file : stored) {
                _files.Remove(file.Name);
            }
            throw;
        }
    });
}

void BackendService::ChangeCollection(const RequestContext& context, HttpResponse& response,
                                      bool collect) {
    AnswerBadRequests(response, [&] {
        const auto body = ReadBody<trelk::SprayCollectionRequest>(context.Request);
        const std::string id = RequireSprayId(body.SprayId, "spray_id");
        // Both directions need an existing spray, so removing an unknown id is answered with 404
        // as well and does not reach the collection.
        if (!_database.FindSpray(id)) {
            SendSprayNotFound(response);
            return;
        }
        if (collect) {
            _database.AddToCollection(context.UserId, id);
        } else {
            _database.RemoveFromCollection(context.UserId, id);
        }
        SendEmptySuccess(response);
    });
}

void BackendService::CreateDonation(const RequestContext& context, HttpResponse& response) {
    AnswerBadRequests(response, [&] {
        const auto body = ReadBody<trelk::DonateCreateForm>(context.Request);
        const std::string id = RequireSprayId(body.TrelkId, "sprayId");
        const std::optional<std::string> stored = _database.FindSpray(id);
        if (!stored) {
            SendSprayNotFound(response);
            return;
        }
        const trelk::TrelkData record = FromBackendJson(*stored);
        // Without this test the comparison below would dereference an empty charity. The charity
        // is taken from the stored record, so a body with charity 7 is refused when the spray's
        // own charity is 5, and no donation is written.
        if (!record.Charity) {
            throw BadRequestError("this spray has no charity to donate to");
        }
        if (record.Charity->Id != body.CharityId) {
            throw BadRequestError("charity " + std::to_string(body.CharityId) +
                                  " is not this spray's charity");
        }
        _database.AddDonation(context.UserId, id, body.CharityId);
        SendEmptySuccess(response);
    });
}

}  // namespace trelk::devserver
