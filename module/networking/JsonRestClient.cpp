/*
 * Sends the module's REST requests and raw downloads, and cleans what it logs about them. API
 * calls go through one HTTP client that carries the default headers, downloads through a second
 * one that is never given any. Running requests share a state object with the log and the recently
 * sent tokens, held by shared pointer so that it can outlive the client. The token list is filled
 * when a token is set and read whenever text is logged, so that those tokens can be blanked out.
 */
#include "module/networking/JsonRestClient.h"

#include "engine/async/Awaitables.h"
#include "engine/base/SecretRedaction.h"
#include "module/networking/LogRedaction.h"
#include "module/networking/RestErrors.h"
#include "module/networking/UrlText.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <stdexcept>

namespace trelk {

namespace detail {

namespace {

// Gives the word used in the exception message; a GET reads "Exception occured for request at uri
// ...". The return after the switch covers a value outside the enumeration.
std::string_view OperationText(RestOperation operation) {
    switch (operation) {
        case RestOperation::Get:
            return "request";
        case RestOperation::Post:
            return "POST";
        case RestOperation::Put:
            return "PUT";
        case RestOperation::Delete:
            return "DELETE";
    }
    return "request";
}

}  // namespace

void ReportRequestException(const RestClientShared& shared, RestOperation operation,
                            const std::string& url, std::string_view error,
                            const RestErrorCallback& onError) {
    const std::string text = "Exception occured for " + std::string(OperationText(operation)) +
                             " at uri " + RedactUrlForLog(url) + " - " + WithoutQuotedInput(error);
    // The caller gets the text that was logged: callers log it too.
    const std::string message = engine::RedactSecrets(text, shared.SentTokens);
    shared.Log.Error(message);
    if (onError) {
        onError(message, JsonRestClient::ExceptionCode);
    }
}

// Logs nothing itself: without a callback the status goes unreported here. The callback gets the
// real status code, such as 404, where ReportRequestException passes ExceptionCode.
void ReportErrorStatus(const platform::HttpResponse& response, const std::string& url,
                       const RestErrorCallback& onError) {
    if (onError) {
        onError(url + "\nreturned error: " + response.ReasonPhrase, response.StatusCode);
    }
}

void LogResponseText(const RestClientShared& shared, std::string_view text) {
    // Two passes: the first works on the JSON body, the second removes tokens this client has
    // sent, wherever they appear in what is left.
    shared.Log.Info(engine::RedactSecrets(RedactJsonBodyForLog(text).Text, shared.SentTokens));
}

void LogParseError(const RestClientShared& shared, std::string_view error) {
    shared.Log.Error(engine::RedactSecrets("Error parsing response\n" + WithoutQuotedInput(error),
                                           shared.SentTokens));
}

}  // namespace detail

namespace {

// Tokens refresh about hourly; a session sends a handful.
constexpr std::size_t KeptTokens = 8;

// Accepts the bytes 0x21 to 0x7E, so spaces, line breaks and anything outside ASCII are refused.
// The cast makes bytes from 0x80 up compare as large values even where char is signed. An empty
// token would pass, but SetDefaultAccessToken handles that case first.
bool IsSendableToken(std::string_view token) {
    return std::all_of(token.begin(), token.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7F;
    });
}

std::vector<std::uint8_t> ToBytes(const std::string& body) {
    return {body.begin(), body.end()};
}

// A transport failure throws, but an error status only logs a warning and still returns the body,
// so callers cannot tell a 404 page from the data they asked for. DownloadData throws in that
// case.
engine::Task<std::vector<std::uint8_t>> Download(
    std::shared_ptr<const detail::RestClientShared> shared, platform::IHttpClient& client,
    std::string uri) {
    engine::Task<platform::HttpResult> sending = client.Get(uri);
    platform::HttpResult result = co_await std::move(sending);
    if (!result) {
        shared->Log.Error("Download from " + RedactUrlForLog(uri) +
                          " failed: " + result.Error().Message);
        throw platform::HttpTransportError(result.Error());
    }
    const platform::HttpResponse& response = result.Response();
    if (!response.IsSuccess()) {
        shared->Log.Warning("Download from " + RedactUrlForLog(uri) + " answered " +
                            std::to_string(response.StatusCode) + " " + response.ReasonPhrase +
                            "; returning its body");
    }
    co_return ToBytes(response.Body);
}

// Runs on the main thread once the answer is there; the waiting worker holds the promise.
engine::Task<void> DeliverTo(engine::Task<platform::HttpResult> sending,
                             std::shared_ptr<std::promise<platform::HttpResult>> promise) {
    platform::HttpResult result = co_await std::move(sending);
    promise->set_value(std::move(result));
}

}  // namespace

JsonRestClient::JsonRestClient(engine::MainThreadQueue& queue, platform::IHttpClientFactory& http)
    : _shared(std::make_shared<detail::RestClientShared>()),
      _mainThreadSender(queue.GetSender()),
      _mainThread(queue.MainThreadId()),
      _api(http.CreateClient(queue)),
      _download(http.CreateClient(queue)) {
    // Paired with Leave in the destructor, so the registration lasts exactly as long as the
    // object.
    _current.Enter(this);
}

JsonRestClient::~JsonRestClient() {
    _current.Leave();
}

// Until this has run, API requests go out without the Accept header.
void JsonRestClient::Initialize() {
    _api->SetDefaultHeader("Accept", ContentType);
}

// An empty token signs out: the header goes, but the tokens already sent stay listed, because late
// answers may still quote them in the log.
void JsonRestClient::SetDefaultAccessToken(std::string_view accessToken) {
    if (accessToken.empty()) {
        _api->RemoveDefaultHeader("Authorization");
        return;
    }
    if (!IsSendableToken(accessToken)) {
        // The previous token is removed too, so a refused one does not leave requests running
        // under the old login. Only the length is logged, never the token.
        _api->RemoveDefaultHeader("Authorization");
        _shared->Log.Error("Refused an access token of " + std::to_string(accessToken.size()) +
                           " characters with characters a header cannot carry; requests go out "
                           "without Authorization");
        return;
    }
    std::vector<std::string>& sent = _shared->SentTokens;
    // Removing an equal entry first keeps the list free of duplicates and moves a token set again
    // to the newest place. With eight kept, a ninth different token pushes out the oldest, at the
    // front.
    std::erase(sent, accessToken);
    sent.emplace_back(accessToken);
    if (sent.size() > KeptTokens) {
        sent.erase(sent.begin());
    }
    _api->SetDefaultHeader("Authorization", "Bearer " + std::string(accessToken));
}

engine::Task<void> JsonRestClient::Delete(std::string url, RestErrorCallback onError) {
    return detail::RunRequest<void>(_shared, *_api,
                                    Request(platform::HttpMethod::Delete, std::move(url)),
                                    detail::RestOperation::Delete, std::move(onError));
}

// Blocks the calling worker: the request's answer is handed over through a promise that DeliverTo
// fulfils, while this thread waits on the future.
std::vector<std::uint8_t> JsonRestClient::DownloadData(const std::string& uri) {
    // Waiting on the main thread would block the very queue that delivers the answer, and the call
    // would never return.
    if (std::this_thread::get_id() == _mainThread) {
        throw std::logic_error(
            "JsonRestClient::DownloadData blocks until the main thread delivers the answer; call "
            "it from a worker or use DownloadDataAsync");
    }
    // Nothing of the client is touched once the request is out: it may be destroyed meanwhile.
    const engine::MainThreadQueue::Sender mainThread = _mainThreadSender;
    // Shared with DeliverTo, because this function may leave by an exception while the request is
    // still running, and a late answer then still needs a promise to write to.
    auto promise = std::make_shared<std::promise<platform::HttpResult>>();
    std::future<platform::HttpResult> answer = promise->get_future();
    engine::Task<platform::HttpResult> sending = _download->Get(uri);
    (void)DeliverTo(std::move(sending), promise);
    // The answer comes through the main thread's queue; once that queue is gone it never will.
    while (answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        // The empty function does no work; only the return value of Post matters, as false means
        // the queue is gone. An answer within the first 20 milliseconds posts nothing.
        if (!mainThread.Post([] {})) {
            throw std::runtime_error("DownloadData of " + RedactUrlForLog(uri) +
                                     ": the main thread stopped before the answer arrived");
        }
    }
    platform::HttpResult result = answer.get();
    if (!result) {
        throw platform::HttpTransportError(result.Error());
    }
    if (!result.Response().IsSuccess()) {
        throw HttpStatusError(
            RedactUrlForLog(uri) + "\nreturned error: " + result.Response().ReasonPhrase,
            result.Response().StatusCode);
    }
    return ToBytes(result.Response().Body);
}

// A missing or malformed address is no exception: the task is already complete and holds no bytes,
// and no request is sent. An empty answer from the server looks the same to the caller.
engine::Task<std::vector<std::uint8_t>> JsonRestClient::DownloadDataAsync(
    std::optional<std::string> uri) {
    if (!uri || !IsWellFormedHttpUrl(*uri)) {
        _shared->Log.Warning("The uri " + RedactUrlForLog(uri.value_or("")) +
                             " was not well formed, return 0 bytes");
        return engine::Task<std::vector<std::uint8_t>>::FromResult({});
    }
    return Download(_shared, *_download, std::move(*uri));
}

platform::HttpRequest JsonRestClient::Request(platform::HttpMethod method, std::string url,
                                              std::string body) {
    platform::HttpRequest request;
    request.Method = method;
    request.Url = std::move(url);
    // Only POST and PUT carry a body and a content type; a body passed with another method is
    // dropped.
    if (method == platform::HttpMethod::Post || method == platform::HttpMethod::Put) {
        request.Body = std::move(body);
        request.ContentType = std::string(ContentType) + "; charset=utf-8";
    }
    return request;
}

}  // namespace trelk
