/*
 * Turns a finished record into one multipart POST and reads the new trelk's id out of the answer.
 * The record is parsed just to find its file slots; the JSON text itself is sent unchanged as the
 * first part, followed by the bytes of each local file it names. A failure at a step ends the
 * upload and comes back as text in the result, with Uploaded still false.
 */
#include "apps/trelk-sim/HostUpload.h"

#include "apps/trelk-devserver/BackendRecords.h"
#include "module/records/BackendBodies.h"
#include "module/records/RecordJson.h"
#include "module/records/WebResponse.h"

#include <fmt/core.h>
#include <httplib.h>

#include <fstream>
#include <sstream>

namespace trelk::sim {

namespace {

bool ReadFile(const std::filesystem::path& path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    bytes = text.str();
    // An empty file counts as read and gives empty bytes: the insertion that moved nothing marks
    // the string stream as failed, not the file.
    return static_cast<bool>(file) || file.eof();
}

// "http://127.0.0.1:8080/v1/" -> ("http://127.0.0.1:8080", "/v1/").
std::pair<std::string, std::string> SplitOrigin(const std::string& url) {
    // Searching from scheme + 3 steps over the two slashes of "://", so the first slash found is
    // the one that starts the path.
    const size_t scheme = url.find("://");
    const size_t path = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
    if (path == std::string::npos) {
        return {url, "/"};
    }
    return {url.substr(0, path), url.substr(path)};
}

}  // namespace

UploadResult UploadPublishedRecord(const std::string& apiBaseUrl, const std::string& token,
                                   const std::string& recordJson) {
    UploadResult result;
    TrelkData record;
    try {
        record = devserver::ReadPublishedRecord(recordJson);
    } catch (const std::exception& error) {
        result.Error = std::string("the record cannot be read: ") + error.what();
        return result;
    }
    httplib::MultipartFormDataItems items;
    items.push_back({"spray", recordJson, "", "application/json"});
    for (const devserver::FileSlot& slot : devserver::FileSlots(record)) {
        // Slots without a value, and those holding a remote address, have nothing on this machine
        // to send, so they are passed over without an error.
        if (slot.Url == nullptr || !slot.Url->has_value() || (*slot.Url)->empty() ||
            devserver::IsRemoteAddress(**slot.Url)) {
            continue;
        }
        std::string path = **slot.Url;
        if (path.starts_with("file://")) {
            path.erase(0, 7);
        }
        std::string bytes;
        if (!ReadFile(path, bytes)) {
            result.Error = fmt::format("the record names {} for \"{}\", which cannot be read",
                                       path, slot.PartName);
            return result;
        }
        result.Files.emplace_back(slot.PartName, path);
        items.push_back({slot.PartName, std::move(bytes),
                         std::filesystem::path(path).filename().string(),
                         "application/octet-stream"});
    }
    const auto [origin, prefix] = SplitOrigin(apiBaseUrl);
    httplib::Client client(origin);
    client.set_read_timeout(60, 0);
    const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
    // The prefix must end in a slash: "/v1/" gives "/v1/posts/spray/", while "/v1" would give
    // "/v1posts/spray/".
    const httplib::Result answer = client.Post(prefix + "posts/spray/", headers, items);
    if (!answer) {
        result.Error = "the backend did not answer: " + httplib::to_string(answer.error());
        return result;
    }
    result.Status = answer->status;
    // Only 200 counts as success, so even a 201 ends here; Status keeps the code for the caller.
    if (answer->status != 200) {
        result.Error = fmt::format("the backend answered {}: {}", answer->status,
                                   answer->body.substr(0, 300));
        return result;
    }
    try {
        const auto envelope = FromJson<WebResponse<CreateTrelkResponse>>(answer->body);
        if (!envelope.Data || !envelope.Data->TrelkId || envelope.Data->TrelkId->empty()) {
            result.Error = "the backend's answer names no sprayId";
            return result;
        }
        result.TrelkId = *envelope.Data->TrelkId;
    } catch (const std::exception& error) {
        result.Error = std::string("the backend's answer cannot be read: ") + error.what();
        return result;
    }
    result.Uploaded = true;
    return result;
}

}  // namespace trelk::sim
