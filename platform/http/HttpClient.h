#pragma once
// An asynchronous HTTP client on libcurl. One worker thread per client drives all its transfers
// (curl's multi interface); each result is handed to the main-thread queue, so a task awaiting
// Send resumes on the main thread, in the frame's Input phase.
//
//   platform::HttpClient client(queue);
//   client.SetDefaultHeader("Accept", "application/json");
//   platform::HttpResult result = co_await client.Get(url);
//   if (!result) { ... result.Error().Kind ... } else if (result.Response().IsSuccess()) { ... }
//
// - Default headers are copied into each request when Send is called: a request keeps the
//   headers it started with, whatever changes afterwards.
// - Server certificates are checked the standard way (chain and host name) against the
//   system's CA store, plus the optional extra CA file of the settings.
// - Redirects are followed (at most 10, http and https only).
// - Nothing here logs headers or bodies.
// - Destroying the client completes the requests still open with HttpErrorKind::Cancelled; the
//   tasks awaiting them resume in the next drain of the main-thread queue.
//
// Thread-safe: any thread may send and change default headers. The client owns its worker.

#include "engine/async/MainThreadQueue.h"
#include "engine/async/Task.h"
#include "platform/http/HttpTypes.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

namespace detail {
class CurlWorker;
}

struct HttpClientSettings {
    // A PEM file whose certificates are trusted in addition to the system's, for a server with
    // a private CA (the local backend over HTTPS). Empty: the system store only. A file that
    // cannot be read, or holds no certificate, fails every https request with
    // HttpErrorKind::Certificate naming the file.
    std::string ExtraCaFile;
    // Limit for establishing a connection, seconds; 0: curl's own (300 s).
    double ConnectTimeoutSeconds = 0.0;
    // Limit for a whole transfer, seconds; 0: none. A request's own TimeoutSeconds wins.
    double RequestTimeoutSeconds = 0.0;
    // A larger body fails the request with HttpErrorKind::ResponseTooLarge.
    std::size_t MaxResponseBytes = std::size_t{512} * 1024 * 1024;
};

class HttpClient {
public:
    // Results are posted to `queue`, which must be the main thread's; a result that arrives
    // after the queue is gone is dropped (its task never resumes).
    explicit HttpClient(engine::MainThreadQueue& queue, HttpClientSettings settings = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sets (or replaces, matching the name in any case) a header sent with every later request.
    void SetDefaultHeader(std::string_view name, std::string_view value);
    // Returns whether the header was set.
    bool RemoveDefaultHeader(std::string_view name);
    [[nodiscard]] HttpHeaders DefaultHeaders() const;

    // Starts the request at once; the task completes on the main thread with the response or
    // the transport error. Never throws for a transport failure.
    [[nodiscard]] engine::Task<HttpResult> Send(HttpRequest request);

    [[nodiscard]] engine::Task<HttpResult> Get(std::string url, HttpHeaders headers = {});
    [[nodiscard]] engine::Task<HttpResult> Post(std::string url, std::string body,
                                                std::string contentType, HttpHeaders headers = {});
    [[nodiscard]] engine::Task<HttpResult> Put(std::string url, std::string body,
                                               std::string contentType, HttpHeaders headers = {});
    [[nodiscard]] engine::Task<HttpResult> Delete(std::string url, std::string body = {},
                                                  std::string contentType = {},
                                                  HttpHeaders headers = {});

    [[nodiscard]] const HttpClientSettings& Settings() const { return _settings; }

private:
    HttpClientSettings _settings;
    engine::MainThreadQueue::Sender _sender;
    mutable std::mutex _headersMutex;
    HttpHeaders _defaultHeaders;  // guarded by _headersMutex
    std::string _caError;         // why the extra CA file is unusable; empty when it is fine
    std::unique_ptr<detail::CurlWorker> _worker;
};

}  // namespace platform
