#pragma once
// What a host app does after the module hands it a record with "goToPublish": it uploads the
// record and the files the record names by local path to the backend's POST posts/spray/, as
// one multipart request (the parts BackendService.h lists), and learns the new trelk's id.

#include <filesystem>
#include <string>
#include <vector>

namespace trelk::sim {

struct UploadResult {
    bool Uploaded = false;
    // The backend's id of the new trelk.
    std::string TrelkId;
    // Why it failed: a record the host cannot read, a file missing, the backend's refusal.
    std::string Error;
    int Status = 0;
    // The parts sent besides "spray", with the local file of each.
    std::vector<std::pair<std::string, std::filesystem::path>> Files;
};

// `apiBaseUrl` is "http://127.0.0.1:PORT/v1/". Blocking; the backend runs on its own threads.
[[nodiscard]] UploadResult UploadPublishedRecord(const std::string& apiBaseUrl,
                                                 const std::string& token,
                                                 const std::string& recordJson);

}  // namespace trelk::sim
