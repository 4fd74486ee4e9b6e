#include "platform/http/HttpClient.h"

#include "engine/async/Scheduler.h"
#include "engine/base/log.h"
#include "platform/http/detail/CurlWorker.h"

#include <algorithm>
#include <cctype>
#include <coroutine>
#include <fstream>
#include <optional>
#include <sstream>
#include <variant>

namespace platform {

namespace {

const engine::Logger HttpClientLog("HttpClient");

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// RFC 9110 token characters.
bool IsValidHeaderName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) != 0 ||
               std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

// No CR, LF or NUL: a value must not be able to start another header.
bool IsValidHeaderValue(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

void SetHeader(HttpHeaders& headers, std::string_view name, std::string_view value) {
    for (auto& header : headers) {
        if (EqualsIgnoringCase(header.Name, name)) {
            header.Value = std::string(value);
            return;
        }
    }
    headers.push_back({std::string(name), std::string(value)});
}

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        return std::nullopt;
    }
    return std::move(text).str();
}

// The system's bundle followed by the extra CA, so that setting a bundle of our own does not
// lose the system's trust. Fills `error` when the extra file is unusable.
std::string BuildCaBundle(const std::string& extraCaFile, std::string& error) {
    const std::optional<std::string> extra = ReadFile(extraCaFile);
    if (!extra) {
        error = "the extra CA file '" + extraCaFile + "' cannot be read";
        return {};
    }
    if (extra->find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
        error = "the extra CA file '" + extraCaFile + "' holds no PEM certificate";
        return {};
    }
    std::string bundle;
    if (const auto systemPath = detail::SystemCaBundlePath()) {
        if (auto system = ReadFile(*systemPath)) {
            bundle = std::move(*system);
        } else {
            HttpClientLog.Warning(
                "The system CA bundle '{}' cannot be read; only the extra CA is trusted",
                *systemPath);
        }
    }
    if (!bundle.empty() && bundle.back() != '\n') {
        bundle += '\n';
    }
    bundle += *extra;
    return bundle;
}

class SendAwaiter {
public:
    SendAwaiter(detail::CurlWorker& worker, detail::PreparedRequest request,
                engine::MainThreadQueue::Sender sender)
        : _worker(worker), _request(std::move(request)), _sender(std::move(sender)) {}
    SendAwaiter(const SendAwaiter&) = delete;
    SendAwaiter& operator=(const SendAwaiter&) = delete;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        // A simulated run with workers in lockstep takes the answer as a worker result, so that
        // it arrives at the same frame every run. Only from the main thread: a worker blocking on
        // an answer must get it through the queue while the frame waits for that worker.
        engine::Scheduler* scheduler = engine::Scheduler::TryCurrent();
        std::optional<uint64_t> sequence;
        if (scheduler != nullptr && scheduler->WorkersInLockstep() &&
            scheduler->Queue().IsMainThread()) {
            sequence = scheduler->BeginWorkerWait();
        }
        // Once submitted, the coroutine may resume at any moment: nothing of this awaiter is
        // touched here after Submit. The result is stored on the main thread, just before the
        // resumption that reads it.
        _worker.Submit(std::move(_request),
                       [this, handle, sender = _sender, scheduler, sequence](HttpResult result) {
                           std::function<void()> resumption =
                               [this, handle, result = std::move(result)]() mutable {
                                   _result.emplace(std::move(result));
                                   handle.resume();
                               };
                           if (sequence) {
                               scheduler->FinishWorkerWait(*sequence, std::move(resumption));
                           } else {
                               sender.Post(std::move(resumption));
                           }
                       });
    }
    HttpResult await_resume() { return std::move(*_result); }

private:
    detail::CurlWorker& _worker;
    detail::PreparedRequest _request;
    engine::MainThreadQueue::Sender _sender;
    std::optional<HttpResult> _result;
};

}  // namespace

HttpClient::HttpClient(engine::MainThreadQueue& queue, HttpClientSettings settings)
    : _settings(std::move(settings)), _sender(queue.GetSender()) {
    detail::CurlWorkerSettings workerSettings;
    workerSettings.ConnectTimeoutSeconds = _settings.ConnectTimeoutSeconds;
    workerSettings.MaxResponseBytes = _settings.MaxResponseBytes;
    if (!_settings.ExtraCaFile.empty()) {
        workerSettings.CaBundle = BuildCaBundle(_settings.ExtraCaFile, _caError);
        if (!_caError.empty()) {
            HttpClientLog.Error("{}; https requests will fail", _caError);
        }
    }
    _worker = std::make_unique<detail::CurlWorker>(std::move(workerSettings));
}

HttpClient::~HttpClient() = default;

void HttpClient::SetDefaultHeader(std::string_view name, std::string_view value) {
    std::lock_guard lock(_headersMutex);
    SetHeader(_defaultHeaders, name, value);
}

bool HttpClient::RemoveDefaultHeader(std::string_view name) {
    std::lock_guard lock(_headersMutex);
    const auto removed = std::erase_if(_defaultHeaders, [name](const HttpHeader& header) {
        return EqualsIgnoringCase(header.Name, name);
    });
    return removed > 0;
}

HttpHeaders HttpClient::DefaultHeaders() const {
    std::lock_guard lock(_headersMutex);
    return _defaultHeaders;
}

engine::Task<HttpResult> HttpClient::Send(HttpRequest request) {
    // Everything up to the co_await runs within this call, so the default headers are the ones
    // current when the caller sends.
    const bool isHttps = StartsWithIgnoringCase(request.Url, "https://");
    if (!isHttps && !StartsWithIgnoringCase(request.Url, "http://")) {
        co_return HttpError{HttpErrorKind::InvalidUrl,
                            std::string(ToString(HttpErrorKind::InvalidUrl)) +
                                ": not an absolute http or https address",
                            request.Url};
    }
    if (isHttps && !_caError.empty()) {
        co_return HttpError{HttpErrorKind::Certificate,
                            std::string(ToString(HttpErrorKind::Certificate)) + ": " + _caError,
                            request.Url};
    }

    detail::PreparedRequest prepared;
    prepared.Method = request.Method;
    prepared.Url = std::move(request.Url);
    prepared.Body = std::move(request.Body);
    prepared.TimeoutSeconds = request.TimeoutSeconds.value_or(_settings.RequestTimeoutSeconds);
    prepared.Headers = DefaultHeaders();
    for (const auto& header : request.Headers) {
        SetHeader(prepared.Headers, header.Name, header.Value);
    }
    if (!request.ContentType.empty()) {
        SetHeader(prepared.Headers, "Content-Type", request.ContentType);
    }
    for (const auto& header : prepared.Headers) {
        // The value is left out of the message: it may be a credential.
        if (!IsValidHeaderName(header.Name) || !IsValidHeaderValue(header.Value)) {
            co_return HttpError{HttpErrorKind::InvalidRequest,
                                std::string(ToString(HttpErrorKind::InvalidRequest)) +
                                    ": the header '" + header.Name +
                                    "' has a name or value that cannot be sent",
                                prepared.Url};
        }
    }

    co_return co_await SendAwaiter(*_worker, std::move(prepared), _sender);
}

}  // namespace platform
