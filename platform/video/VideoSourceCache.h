#pragma once
// Brings http(s) video addresses to local files, so that the player decodes from disk and every
// download goes through the project's HTTP client (one place for TLS settings and limits). Each
// address is fetched once per cache folder, into a file named by the SHA-256 of the address;
// a download is written beside its final name and renamed, so a half-written file is never
// played. The folder lives under the app's temporary cache.
//
// Error texts name the address without its query (signed addresses carry their keys there).
// Main thread: the tasks complete there. The client must outlive the cache.

#include "engine/async/Task.h"
#include "platform/http/IHttpClient.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

class VideoSourceCache {
public:
    // A larger download fails (the decoder would refuse it anyway).
    static constexpr std::int64_t DefaultMaxBytes = std::int64_t{512} * 1024 * 1024;

    VideoSourceCache(IHttpClient& client, std::filesystem::path folder,
                     std::int64_t maxBytes = DefaultMaxBytes);

    // The local file for `url` (downloading it unless it is in the cache). Throws VideoError
    // (Download) naming the address and the cause: a transport error, a status other than 2xx,
    // a body over the limit, a file that cannot be written.
    [[nodiscard]] engine::Task<std::filesystem::path> Fetch(std::string url);

    // Where `url` is kept once fetched.
    [[nodiscard]] std::filesystem::path CachedPath(std::string_view url) const;
    [[nodiscard]] const std::filesystem::path& Folder() const { return _folder; }
    // Downloads made so far (cache hits do not count).
    [[nodiscard]] int DownloadCount() const { return _downloads; }

    // Whether `source` is an http:// or https:// address (any case).
    [[nodiscard]] static bool IsRemote(std::string_view source);

private:
    IHttpClient& _client;
    std::filesystem::path _folder;
    std::int64_t _maxBytes;
    int _downloads = 0;
};

// `url` without its query and fragment, for messages.
[[nodiscard]] std::string AddressForMessages(std::string_view url);

}  // namespace platform
