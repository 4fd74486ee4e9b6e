/*
 * Turns a web address into a local file path: a file already on disk is answered at once, anything
 * else is downloaded into memory, checked against the size limit, written to a partial file and
 * renamed into place. The hashed file name is the whole index, so hits outlive the object and no
 * table of entries is kept. Each refusal goes through one helper that shortens the address before
 * it throws.
 */
#include "platform/video/VideoSourceCache.h"

#include "engine/assets/Checksum.h"
#include "platform/video/VideoError.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

namespace platform {

namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    // The length test must come first: the comparison walks the whole prefix and would read past
    // the end of a shorter text.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // tolower is undefined for the negative values a plain char can hold for non-ASCII
               // bytes.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

[[noreturn]] void Fail(std::string_view url, const std::string& why) {
    throw VideoError(VideoErrorKind::Download,
                     fmt::format("cannot fetch the video {}: {}", AddressForMessages(url), why));
}

}  // namespace

std::string AddressForMessages(std::string_view url) {
    // With neither mark found, end is npos and substr keeps the whole text; "v.mp4?key=1#t"
    // becomes "v.mp4".
    const std::size_t end = url.find_first_of("?#");
    return std::string(url.substr(0, end));
}

bool VideoSourceCache::IsRemote(std::string_view source) {
    return StartsWithIgnoringCase(source, "http://") || StartsWithIgnoringCase(source, "https://");
}

VideoSourceCache::VideoSourceCache(IHttpClient& client, std::filesystem::path folder,
                                   std::int64_t maxBytes)
    : _client(client), _folder(std::move(folder)), _maxBytes(maxBytes) {
}

std::filesystem::path VideoSourceCache::CachedPath(std::string_view url) const {
    return _folder / (engine::Sha256Hex(url) + ".mp4");
}

// The address is taken by value because the coroutine still needs it after the download has
// suspended it.
engine::Task<std::filesystem::path> VideoSourceCache::Fetch(std::string url) {
    if (!IsRemote(url)) {
        Fail(url, "not an http or https address");
    }
    const std::filesystem::path file = CachedPath(url);
    std::error_code error;
    // With the error argument a failed lookup counts as a miss and leads to a download, not to an
    // exception.
    if (std::filesystem::is_regular_file(file, error)) {
        co_return file;
    }
    HttpResult result = co_await _client.Get(url);
    if (!result) {
        Fail(url, result.Error().Message);
    }
    const HttpResponse& response = result.Response();
    if (!response.IsSuccess()) {
        Fail(url, fmt::format("HTTP {} {}", response.StatusCode, response.ReasonPhrase));
    }
    // A body of exactly the limit passes; one byte more is refused before anything touches the
    // disk.
    if (static_cast<std::int64_t>(response.Body.size()) > _maxBytes) {
        Fail(url, fmt::format("{} bytes, more than the {} a video may have", response.Body.size(),
                              _maxBytes));
    }
    std::filesystem::create_directories(_folder, error);
    const std::filesystem::path partial = file.string() + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(response.Body.data(), static_cast<std::streamsize>(response.Body.size()));
        if (!out) {
            std::filesystem::remove(partial, error);
            Fail(url, "cannot write " + partial.string());
        }
    }
    std::filesystem::rename(partial, file, error);
    if (error) {
        std::filesystem::remove(partial, error);
        Fail(url, "cannot write " + file.string());
    }
    ++_downloads;
    co_return file;
}

}  // namespace platform
