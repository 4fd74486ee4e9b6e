// Fuzzes the devserver's handling of the host's upload after a publish: the parts of the
// multipart request (the HTTP layer splits them; everything after that is the upload route's) go
// to the route as the server would hand them over, and what the server answers is checked:
//
//   - 200 with a new id, or 400 with a message; never an escaping exception (a 500);
//   - a refused upload stores nothing: no file, no record;
//   - an accepted one is served back by id: the record as published apart from its id, owner and
//     file addresses, and every uploaded file byte for byte under the address the record names.
//
// Input: parts, each "--part NAME\n" followed by its bytes up to the next "\n--part " line.
#include "apps/trelk-devserver/BackendRecords.h"
#include "apps/trelk-devserver/BackendService.h"
#include "apps/trelk-devserver/DevDatabase.h"
#include "apps/trelk-devserver/FileService.h"
#include "apps/trelk-devserver/FileStore.h"
#include "apps/trelk-devserver/RouteTable.h"
#include "engine/base/log.h"
#include "fuzz/FuzzSupport.h"
#include "module/records/RecordError.h"
#include "module/records/RecordJson.h"
#include "module/records/TrelkData.h"
#include "module/records/WebResponse.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace trelk::devserver;

// Seven characters, trailing space included; a separator inside the input is this with a newline
// in front.
constexpr std::string_view Marker = "--part ";
// Call hands this id to routes that need a token, and CheckServed later expects it as the owner of
// the served record.
const std::string UserId = "user-00fuzz00fuzz00ff";

// The server's parts, made once per process.
struct Server {
    std::unique_ptr<DevDatabase> database;
    std::unique_ptr<FileStore> files;
    ServerAddress address{"http://127.0.0.1:8080"};
    std::unique_ptr<BackendService> backend;
    std::unique_ptr<FileService> fileService;
    RouteTable routes;

    // The order matters: the folder has to exist before the database opens in it, and both
    // services are built from the dereferenced database and file store. Members are destroyed in
    // reverse, so the routes and services go before the store and the database they were given.
    Server() {
        const fs::path data = fuzz::ScratchFolder::Path() / "devserver";
        fs::create_directories(data);
        database = DevDatabase::Open(data / "devserver.sqlite");
        files = std::make_unique<FileStore>(data / "files");
        backend = std::make_unique<BackendService>(*database, *files, address, "/v1/");
        fileService = std::make_unique<FileService>(*database, *files);
        backend->AddRoutes(routes);
        fileService->AddRoutes(routes);
    }

    // The first route that fits wins, and the backend's routes were added before the file
    // service's. The pattern has to match the whole path, not a piece of it.
    const Route& Find(const std::string& method, const std::string& path) const {
        for (const Route& route : routes.Routes()) {
            if (route.Method == method && std::regex_match(path, std::regex(route.Pattern))) {
                return route;
            }
        }
        // Violation aborts and does not return, so no value is needed here. A served file address
        // whose path fits no route also ends here, instead of as a 404.
        fuzz::Violation("the harness knows the route", path);
    }

    // As the server dispatches: the whole path matched against the route's pattern.
    HttpResponse Call(const std::string& method, HttpRequest& request) const {
        const Route& route = Find(method, request.Path);
        const std::regex pattern(route.Pattern);
        std::smatch match;
        std::regex_match(request.Path, match, pattern);
        // Handlers find the whole path at index 0 and the pattern's groups after it. A group that
        // took no part in the match is still pushed, as an empty string, so later groups keep
        // their index.
        request.Matches.clear();
        for (const auto& group : match) {
            request.Matches.push_back(group.str());
        }
        HttpResponse response;
        // Only routes with token access see the user; the others run with an empty user id.
        RequestContext context{request, route.Access == RouteAccess::Token ? UserId : ""};
        try {
            route.Handler(context, response);
        } catch (const std::exception& error) {
            fuzz::Violation("a request never ends in an escaping exception (a 500)",
                            method + " " + request.Path + ": " + error.what());
        }
        return response;
    }

    // Lists the names in the store's folder afresh on each call, which serves both the check after
    // a refusal and the clean-up after an accepted upload. The folder must exist, or the iterator
    // throws.
    [[nodiscard]] std::vector<std::string> StoredFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(files->Folder())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

Server& TheServer() {
    // Built on the first input. The constructor asks for the scratch folder, so that static is
    // complete before this one and is destroyed after it: the server's parts are gone before the
    // folder is removed.
    static Server server;
    return server;
}

std::vector<UploadPart> Parts(std::string_view input) {
    std::vector<UploadPart> parts;
    // Input without a leading marker still exercises the route, as an upload with no parts.
    if (!input.starts_with(Marker)) {
        return parts;
    }
    std::size_t start = 0;
    while (start != std::string_view::npos) {
        const std::size_t nameStart = start + Marker.size();
        const std::size_t nameEnd = input.find('\n', nameStart);
        // A last marker whose name has no newline is dropped; the parts read before it are kept.
        if (nameEnd == std::string_view::npos) {
            break;
        }
        const std::size_t next = input.find(std::string("\n") + std::string(Marker), nameEnd);
        const std::size_t contentEnd = next == std::string_view::npos ? input.size() : next;
        const std::string name(input.substr(nameStart, nameEnd - nameStart));
        // For "--part spray\n{}\n--part photo\nAB" the name ends at 12 and the next separator
        // starts at 15, so the content is the 2 bytes from 13, "{}". The newline before a marker
        // belongs to the separator, not to the content.
        const std::string content(input.substr(nameEnd + 1, contentEnd - nameEnd - 1));
        UploadPart part;
        part.Name = name;
        part.FileName = name + ".bin";
        part.ContentType = "application/octet-stream";
        part.Content = content;
        part.Size = content.size();
        parts.push_back(std::move(part));
        // Steps over the newline so that start is on the marker again, as the top of the loop
        // assumes; npos ends the loop.
        start = next == std::string_view::npos ? next : next + 1;
    }
    return parts;
}

// Null, empty and remote addresses all count as not local, so the caller neither blanks them as
// files nor expects an upload for them.
bool IsLocal(const trelk::NullableString& url) {
    return url && !url->empty() && !IsRemoteAddress(*url);
}

// The record with what the server may change blanked: its id, the owner's id, the main picture
// (made from the photo when the upload has none), and every file address.
trelk::TrelkData Normalised(trelk::TrelkData record, const std::string& origin) {
    record.Id = std::nullopt;
    if (record.Owner) {
        record.Owner->UserId = std::nullopt;
        // An owner that held nothing but the id becomes no owner. A record published without an
        // owner then equals the served one, where the server has filled in only the user id.
        if (*record.Owner == trelk::UserData{}) {
            record.Owner = std::nullopt;
        }
    }
    record.SprayImage = std::nullopt;
    for (const FileSlot& slot : FileSlots(record)) {
        // The published side has local names and the served side has addresses under the origin;
        // both turn into the same text. Other remote addresses stay as they are and so must come
        // back unchanged. The slot points into the record, so the assignment changes the copy
        // being returned.
        if (IsLocal(*slot.Url) ||
            (*slot.Url && slot.Url->value().starts_with(origin + "/files/"))) {
            *slot.Url = "<file>";
        }
    }
    return record;
}

nlohmann::json Envelope(const HttpResponse& response) {
    // Parsing without exceptions turns bad JSON into a discarded value, which the check below
    // reports. The order of its terms matters: a key is looked up only once it is known to be
    // there, since indexing a const object by a missing key is undefined.
    const auto body = nlohmann::json::parse(response.Body, nullptr, false);
    fuzz::Check(!body.is_discarded() && body.is_object() && body.contains("code") &&
                    body["code"] == response.Status && body.contains("msg") &&
                    body["msg"].is_string() && body.contains("data"),
                "every answer is an envelope whose code is the status", response.Body);
    return body;
}

// With repeated names the first part wins. The pointer leads into the given vector and lasts only
// as long as its elements stay put.
const UploadPart* FindPart(const std::vector<UploadPart>& parts, const std::string& name) {
    for (const UploadPart& part : parts) {
        if (part.Name == name) {
            return &part;
        }
    }
    return nullptr;
}

// Fetches the record through the public routes, compares it with the published one, then fetches
// each uploaded file by the address the record gives.
void CheckServed(const Server& server, const std::string& id, const trelk::TrelkData& published,
                 const std::vector<UploadPart>& parts) {
    HttpRequest get;
    get.Method = "GET";
    get.Path = "/v1/posts/spray/" + id + "/";
    const HttpResponse answer = server.Call("GET", get);
    fuzz::Check(answer.Status == 200, "an accepted upload is served by its id", answer.Body);
    Envelope(answer);
    trelk::WebResponse<trelk::TrelkDetailData> detail;
    try {
        detail = trelk::FromJson<trelk::WebResponse<trelk::TrelkDetailData>>(answer.Body);
    } catch (const trelk::RecordError& error) {
        fuzz::Violation("the served record reads as a record", error.what());
    }
    fuzz::Check(detail.Data && detail.Data->TrelkData, "the answer carries the record");
    trelk::TrelkData served = *detail.Data->TrelkData;
    fuzz::Check(served.Id == id, "the served record has its id");
    fuzz::Check(served.Owner && served.Owner->UserId == UserId,
                "the served record is owned by the uploader");
    fuzz::Check(
        Normalised(served, server.address.Origin) == Normalised(published, server.address.Origin),
        "the served record is the published one apart from id, owner and files", answer.Body);

    // Each slot that named a local file now names a served file holding the part's bytes.
    trelk::TrelkData expected = published;
    std::vector<FileSlot> publishedSlots = FileSlots(expected);
    std::map<std::string, std::string> servedUrls;
    for (const FileSlot& slot : FileSlots(served)) {
        servedUrls[slot.PartName] = slot.Url->value_or("");
    }
    const std::string filesPrefix = server.address.Origin + "/files/";
    for (const FileSlot& slot : publishedSlots) {
        if (!IsLocal(*slot.Url)) {
            continue;
        }
        // Slots are paired by part name, not by position. A slot the served record lacks reads as
        // an empty string here and fails the prefix check.
        const std::string url = servedUrls[slot.PartName];
        fuzz::Check(url.starts_with(filesPrefix), "an uploaded file is served by the server", url);
        HttpRequest file;
        file.Method = "GET";
        file.Path = url.substr(server.address.Origin.size());
        const HttpResponse bytes = server.Call("GET", file);
        fuzz::Check(bytes.Status == 200 && bytes.File.has_value(), "an uploaded file is served",
                    slot.PartName);
        // The response carries the file's path rather than its bytes, so the content is read from
        // disk, in binary to keep it exact.
        std::ifstream in(*bytes.File, std::ios::binary);
        const std::string served{std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>()};
        fuzz::Check(served == FindPart(parts, slot.PartName)->Content,
                    "an uploaded file is served byte for byte", slot.PartName);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetConsoleEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Server& server = TheServer();
    // Records pile up over the process because only files are cleaned up, so the record count is
    // compared with this value and not with zero.
    const int before = server.database->SprayCount();

    HttpRequest upload;
    upload.Method = "POST";
    upload.Path = "/v1/posts/spray/";
    upload.Headers.emplace_back("Content-Type", "multipart/form-data; boundary=fuzz");
    upload.Parts = Parts(input);
    const HttpResponse answer = server.Call("POST", upload);
    fuzz::Check(answer.Status == 200 || answer.Status == 400, "an upload answers 200 or 400",
                answer.Body);
    const nlohmann::json envelope = Envelope(answer);

    if (answer.Status == 400) {
        // Expecting an empty folder relies on the clean-up that ended the last accepted input.
        fuzz::Check(server.database->SprayCount() == before && server.StoredFiles().empty(),
                    "a refused upload stores nothing", answer.Body);
        return 0;
    }
    fuzz::Check(server.database->SprayCount() == before + 1,
                "an accepted upload stores one record");
    fuzz::Check(envelope["data"].is_object() && envelope["data"]["sprayId"].is_string(),
                "an accepted upload answers its id", answer.Body);
    const std::string id = envelope["data"]["sprayId"].get<std::string>();
    fuzz::Check(BackendService::IsValidSprayId(id), "the new id is a valid id", id);

    // Read from the uploaded part itself, so the comparison does not depend on what the server
    // stored.
    const trelk::TrelkData published =
        ReadPublishedRecord(FindPart(upload.Parts, "spray")->Content);
    CheckServed(server, id, published, upload.Parts);

    // Keep the scratch folder small: the next input starts with no stored file.
    for (const std::string& name : server.StoredFiles()) {
        // The names were collected beforehand, so removing files does not disturb a running
        // directory iteration.
        server.files->Remove(name);
    }
    return 0;
}
