#pragma once
// The HTTP transport the module's clients of the backend, of pictures, GIFs and videos speak
// through. The build picks the implementation (the libcurl HttpClient on desktop and in tests);
// the module only ever holds an IHttpClient made by the IHttpClientFactory it is given.
//
// What a caller may assume of every implementation:
// - Threads: any thread may send and change default headers. The task of a request completes on
//   the main thread (through the main-thread queue the client was made for), in the frame's
//   Input phase; a result that arrives after that queue is gone is dropped.
// - Timing: Send starts the request at once; the default headers current at that moment go with
//   it, whatever changes afterwards. In a run whose workers move in lockstep with the frames
//   (engine::Scheduler::WorkersInLockstep), the answer to a request sent from the main thread is
//   handed over as a worker result, so it arrives at the same frame every run.
// - Errors: a transport failure (no connection, name, certificate, time-out, an address that is
//   not absolute http or https, a header that cannot be sent) never throws: the result holds an
//   HttpError naming it. An HTTP error status (404, 500) is a response. No error text carries a
//   request header's value.
// - Lifetime: destroying the client completes the requests still open with
//   HttpErrorKind::Cancelled; their tasks resume in the next drain of the main-thread queue and
//   must not touch the client.
// - Nothing logs headers or bodies.

#include "engine/async/Task.h"
#include "platform/http/HttpTypes.h"

#include <memory>
#include <string>
#include <string_view>

namespace engine {
class MainThreadQueue;
}

namespace platform {

class IHttpClient {
public:
    virtual ~IHttpClient() = default;

    // Sets (or replaces, matching the name in any case) a header sent with every later request.
    virtual void SetDefaultHeader(std::string_view name, std::string_view value) = 0;
    // Returns whether the header was set.
    virtual bool RemoveDefaultHeader(std::string_view name) = 0;
    [[nodiscard]] virtual HttpHeaders DefaultHeaders() const = 0;

    // Starts the request at once; the task completes on the main thread with the response or
    // the transport error.
    [[nodiscard]] virtual engine::Task<HttpResult> Send(HttpRequest request) = 0;

    // Send with the request these build.
    [[nodiscard]] engine::Task<HttpResult> Get(std::string url, HttpHeaders headers = {});
    [[nodiscard]] engine::Task<HttpResult> Post(std::string url, std::string body,
                                                std::string contentType, HttpHeaders headers = {});
    [[nodiscard]] engine::Task<HttpResult> Put(std::string url, std::string body,
                                               std::string contentType, HttpHeaders headers = {});
    [[nodiscard]] engine::Task<HttpResult> Delete(std::string url, std::string body = {},
                                                  std::string contentType = {},
                                                  HttpHeaders headers = {});
};

// Makes the HTTP clients of one build, each with its own default headers, all with the build's
// transport settings (trusted certificates, time-outs). Any thread. A client does not depend on
// the factory that made it.
class IHttpClientFactory {
public:
    virtual ~IHttpClientFactory() = default;
    // A client whose results are posted to `queue`, which must be the main thread's.
    [[nodiscard]] virtual std::unique_ptr<IHttpClient> CreateClient(
        engine::MainThreadQueue& queue) = 0;
};

}  // namespace platform
