#pragma once
// The libcurl implementation of IHttpClient (whose header says what callers may assume). One
// worker thread per client drives all its transfers (curl's multi interface); each result is
// handed to the main-thread queue, so a task awaiting Send resumes on the main thread, in the
// frame's Input phase.
//
//   platform::HttpClient client(queue);
//   client.SetDefaultHeader("Accept", "application/json");
//   platform::HttpResult result = co_await client.Get(url);
//   if (!result) { ... result.Error().Kind ... } else if (result.Response().IsSuccess()) { ... }
//
// - Server certificates are checked the standard way (chain and host name) against the
//   system's CA store, plus the optional extra CA file of the settings.
// - Redirects are followed (at most 10, http and https only).
//
// Thread-safe: any thread may send and change default headers. The client owns its worker.

#include "engine/async/MainThreadQueue.h"
#include "engine/async/Task.h"
#include "platform/http/HttpTypes.h"
#include "platform/http/IHttpClient.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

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

class HttpClient final : public IHttpClient {
public:
    // Results are posted to `queue`, which must be the main thread's; a result that arrives
    // after the queue is gone is dropped (its task never resumes).
    explicit HttpClient(engine::MainThreadQueue& queue, HttpClientSettings settings = {});
    ~HttpClient() override;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void SetDefaultHeader(std::string_view name, std::string_view value) override;
    bool RemoveDefaultHeader(std::string_view name) override;
    [[nodiscard]] HttpHeaders DefaultHeaders() const override;
    [[nodiscard]] engine::Task<HttpResult> Send(HttpRequest request) override;

    [[nodiscard]] const HttpClientSettings& Settings() const { return _settings; }

private:
    HttpClientSettings _settings;
    engine::MainThreadQueue::Sender _sender;
    mutable std::mutex _headersMutex;
    HttpHeaders _defaultHeaders;  // guarded by _headersMutex
    std::string _caError;         // why the extra CA file is unusable; empty when it is fine
    std::unique_ptr<detail::CurlWorker> _worker;
};

// Makes libcurl clients that all share one set of settings.
class HttpClientFactory final : public IHttpClientFactory {
public:
    explicit HttpClientFactory(HttpClientSettings settings = {}) : _settings(std::move(settings)) {}

    [[nodiscard]] std::unique_ptr<IHttpClient> CreateClient(
        engine::MainThreadQueue& queue) override {
        return std::make_unique<HttpClient>(queue, _settings);
    }

    [[nodiscard]] const HttpClientSettings& Settings() const { return _settings; }

private:
    HttpClientSettings _settings;
};

}  // namespace platform
