#pragma once
// The module's one client of the maker's backend: JSON requests with the user's bearer token,
// responses unwrapped into records, failures reported through an error callback (message, code),
// and raw downloads. App-wide; NetworkingManager is its caller for the JSON calls.
//
// - Two HTTP clients: the API client, whose default headers are Accept: application/json and the
//   Authorization of the last token, and a download client without default headers.
// - A 2xx answer is read into the result type (nothing for an empty body, or without reading the
//   body for a no-result call, TJ = void); any other status calls the error callback with
//   "<address>\nreturned error: <reason phrase>" and the status, and the result is nothing.
// - A failure while sending (no connection, name, certificate, time-out) or while reading a 2xx
//   body logs "Exception occured for <operation> at uri <address> - <error>", calls the error
//   callback with the same text and -1, and fails the task with the error.
// - Log lines never carry a token: bodies are logged with credential-like values replaced and the
//   tokens the client has sent cut out, addresses with their credentials redacted.
// - Requests in flight when the client is destroyed fail (cancelled) without touching it.
//
// Main thread only, except DownloadData (any thread but the main one).

#include "engine/async/MainThreadQueue.h"
#include "engine/async/Task.h"
#include "engine/base/CurrentInstance.h"
#include "engine/base/log.h"
#include "engine/di/Lifecycle.h"
#include "module/records/RecordJson.h"
#include "platform/http/IHttpClient.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace trelk {

// (message, code): code is the HTTP status of an answer outside 200..299, or -1 for a failure
// while sending or reading. May be empty.
using RestErrorCallback = std::function<void(const std::string& message, std::int32_t code)>;

// What a call with result type T gives: the record or nothing; a no-result call (void) nothing.
template <class T>
struct RestResultOf {
    using Type = std::optional<T>;
};
template <>
struct RestResultOf<void> {
    using Type = void;
};
template <class T>
using RestResult = typename RestResultOf<T>::Type;

namespace detail {

enum class RestOperation { Get, Post, Put, Delete };

// What the requests in flight keep of their client, so that they can finish after it is gone.
struct RestClientShared {
    engine::Logger Log{"JsonRestClient"};
    // Tokens this client has sent, newest last; cut from every line it logs.
    std::vector<std::string> SentTokens;
};

void ReportRequestException(const RestClientShared& shared, RestOperation operation,
                            const std::string& url, std::string_view error,
                            const RestErrorCallback& onError);
void ReportErrorStatus(const platform::HttpResponse& response, const std::string& url,
                       const RestErrorCallback& onError);
void LogResponseText(const RestClientShared& shared, std::string_view text);
void LogParseError(const RestClientShared& shared, std::string_view error);

template <class T>
std::optional<T> ParseResponseText(const RestClientShared& shared, std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    LogResponseText(shared, text);
    try {
        return trelk::FromJson<T>(text);
    } catch (const std::exception& error) {
        LogParseError(shared, error.what());
        throw;
    }
}

template <class T>
RestResult<T> ProcessResponse(const RestClientShared& shared,
                              const platform::HttpResponse& response, const std::string& url,
                              const RestErrorCallback& onError) {
    if (!response.IsSuccess()) {
        ReportErrorStatus(response, url, onError);
        if constexpr (std::is_void_v<T>) {
            return;
        } else {
            return std::nullopt;
        }
    }
    if constexpr (std::is_void_v<T>) {
        return;  // nothing to read
    } else {
        return ParseResponseText<T>(shared, response.Body);
    }
}

// Sends, then processes the answer. Touches neither the client nor its owner after sending.
template <class T>
engine::Task<RestResult<T>> RunRequest(std::shared_ptr<const RestClientShared> shared,
                                       platform::IHttpClient& client, platform::HttpRequest request,
                                       RestOperation operation, RestErrorCallback onError) {
    const std::string url = request.Url;
    engine::Task<platform::HttpResult> sending = client.Send(std::move(request));
    platform::HttpResult result = co_await std::move(sending);
    if (!result) {
        ReportRequestException(*shared, operation, url, result.Error().Message, onError);
        throw platform::HttpTransportError(result.Error());
    }
    if constexpr (std::is_void_v<T>) {
        ProcessResponse<void>(*shared, result.Response(), url, onError);
        co_return;
    } else {
        std::optional<T> record;
        std::exception_ptr failure;
        try {
            record = ProcessResponse<T>(*shared, result.Response(), url, onError);
        } catch (const std::exception& error) {
            ReportRequestException(*shared, operation, url, error.what(), onError);
            failure = std::current_exception();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return record;
    }
}

// A request that failed before it was sent (its payload could not be written).
template <class T>
engine::Task<RestResult<T>> FailedRequest(std::shared_ptr<const RestClientShared> shared,
                                          std::string url, RestOperation operation,
                                          std::exception_ptr error, RestErrorCallback onError) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        ReportRequestException(*shared, operation, url, failure.what(), onError);
    }
    return engine::Task<RestResult<T>>::FromException(std::move(error));
}

}  // namespace detail

class JsonRestClient final : public engine::IInitializable, public engine::IDisposable {
public:
    static constexpr std::string_view ContentType = "application/json";
    // The error callback's code for a failure while sending or reading.
    static constexpr std::int32_t ExceptionCode = -1;

    // Results arrive through `queue`, the main thread's. Both HTTP clients come from `http`,
    // whose transport settings (an extra CA for a backend with a private certificate, time-outs)
    // they share; the factory need not outlive this client.
    JsonRestClient(engine::MainThreadQueue& queue, platform::IHttpClientFactory& http);
    ~JsonRestClient() override;
    JsonRestClient(const JsonRestClient&) = delete;
    JsonRestClient& operator=(const JsonRestClient&) = delete;

    // Adds Accept: application/json to the API client.
    void Initialize() override;
    void Dispose() override {}

    // Authorization: Bearer <token> on every later API request; empty removes the header. A
    // token with characters a header cannot carry (spaces, control characters, non-ASCII) is
    // refused with an error line, and the header is removed rather than left at an older token.
    void SetDefaultAccessToken(std::string_view accessToken);

    template <class T>
    [[nodiscard]] engine::Task<std::optional<T>> GetAsync(std::string url,
                                                          RestErrorCallback onError = {}) {
        return detail::RunRequest<T>(_shared, *_api,
                                     Request(platform::HttpMethod::Get, std::move(url)),
                                     detail::RestOperation::Get, std::move(onError));
    }

    // The payload goes as compact JSON, UTF-8, Content-Type application/json. TJ = void reads
    // nothing of the answer.
    template <class T, class TJ>
    [[nodiscard]] engine::Task<RestResult<TJ>> Post(std::string url, const T& payload,
                                                    RestErrorCallback onError = {}) {
        return SendPayload<T, TJ>(platform::HttpMethod::Post, detail::RestOperation::Post,
                                  std::move(url), payload, std::move(onError));
    }

    template <class T, class TJ>
    [[nodiscard]] engine::Task<RestResult<TJ>> Put(std::string url, const T& payload,
                                                   RestErrorCallback onError = {}) {
        return SendPayload<T, TJ>(platform::HttpMethod::Put, detail::RestOperation::Put,
                                  std::move(url), payload, std::move(onError));
    }

    // Completes without reading the answer's body.
    [[nodiscard]] engine::Task<void> Delete(std::string url, RestErrorCallback onError = {});

    // Blocking GET with the download client: the body of a 2xx answer; HttpStatusError for any
    // other status, platform::HttpTransportError when nothing was answered. The answer is handed
    // over by the main thread's frames, so this waits for them: calling it on the main thread
    // throws std::logic_error instead of blocking the frame loop for good. Safe from workers.
    [[nodiscard]] std::vector<std::uint8_t> DownloadData(const std::string& uri);

    // GET with the download client: the body whatever the status (a warning names a status
    // outside 200..299). Nothing or a malformed address (IsWellFormedHttpUrl) logs "The uri <uri>
    // was not well formed, return 0 bytes" and gives no bytes without a request. A failure to
    // send fails the task with platform::HttpTransportError.
    [[nodiscard]] engine::Task<std::vector<std::uint8_t>> DownloadDataAsync(
        std::optional<std::string> uri);

    // The step after an answer arrived (see the header comment); completes at once. Fails with
    // the parse error of a 2xx body that is not a T.
    template <class T>
    [[nodiscard]] engine::Task<RestResult<T>> ProcessTaskAsync(
        const platform::HttpResponse& response, const std::string& url,
        const RestErrorCallback& onError) const {
        try {
            if constexpr (std::is_void_v<T>) {
                detail::ProcessResponse<void>(*_shared, response, url, onError);
                return engine::Task<void>::CompletedTask();
            } else {
                return engine::Task<std::optional<T>>::FromResult(
                    detail::ProcessResponse<T>(*_shared, response, url, onError));
            }
        } catch (...) {
            return engine::Task<RestResult<T>>::FromException(std::current_exception());
        }
    }

    // Nothing for an empty text. Otherwise logs the text (redacted) and reads it as T; a text
    // that is not a T logs "Error parsing response\n<error>" and throws the RecordError.
    template <class T>
    [[nodiscard]] std::optional<T> FromJson(std::string_view text) const {
        return detail::ParseResponseText<T>(*_shared, text);
    }

    [[nodiscard]] platform::IHttpClient& ApiClient() { return *_api; }
    [[nodiscard]] platform::IHttpClient& DownloadClient() { return *_download; }

    // The client created last and still alive; null before one exists. Main thread only.
    [[nodiscard]] static JsonRestClient* Instance() {
        return engine::CurrentInstance<JsonRestClient>::Get();
    }

private:
    static platform::HttpRequest Request(platform::HttpMethod method, std::string url,
                                         std::string body = {});

    template <class T, class TJ>
    engine::Task<RestResult<TJ>> SendPayload(platform::HttpMethod method,
                                             detail::RestOperation operation, std::string url,
                                             const T& payload, RestErrorCallback onError) {
        std::string body;
        try {
            body = trelk::ToJson(payload);
        } catch (...) {
            return detail::FailedRequest<TJ>(_shared, std::move(url), operation,
                                             std::current_exception(), std::move(onError));
        }
        return detail::RunRequest<TJ>(_shared, *_api,
                                      Request(method, std::move(url), std::move(body)), operation,
                                      std::move(onError));
    }

    std::shared_ptr<detail::RestClientShared> _shared;
    engine::MainThreadQueue::Sender _mainThreadSender;
    std::thread::id _mainThread;
    std::unique_ptr<platform::IHttpClient> _api;
    std::unique_ptr<platform::IHttpClient> _download;
    engine::CurrentInstance<JsonRestClient> _current;
};

}  // namespace trelk
