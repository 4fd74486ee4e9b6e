/*
 * Runs HTTP transfers on one background thread through curl's multi interface. Submit queues a
 * request and wakes the thread; Run takes the queue, lets Start set up a curl handle for each
 * request and move it to _active, then drives curl and passes ended transfers to Finish. Meanwhile
 * OnHeader and OnBody fill the response. _mutex guards _incoming and _stopping, which several
 * threads use, while _active is touched by the worker thread alone. Completions run without the
 * lock, on the worker thread or, once shutdown has begun, on the submitting one.
 */
#include "platform/http/detail/CurlWorker.h"

#include "engine/base/log.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string_view>

namespace platform::detail {

namespace {

// A long because curl_easy_setopt is variadic and reads a long for this option; an int would be
// passed wrongly.
constexpr long MaxRedirects = 10;
// The worker sleeps in curl_multi_poll at most this long; Submit and shutdown wake it earlier.
constexpr int PollMilliseconds = 1000;

CURLM* Multi(void* handle) {
    return static_cast<CURLM*>(handle);
}

// Strips line ends only at the back. The result is a view into the same characters, so callers
// copy it before the buffer goes away.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// "HTTP/1.1 404 Not Found" gives "Not Found"; "HTTP/2 200" gives "".
std::string ReasonFromStatusLine(std::string_view line) {
    // In "HTTP/1.1 404 Not Found" the first space is at index 8, leaving "404 Not Found"; dropping
    // the digits leaves " Not Found", which Trim cleans.
    const size_t afterVersion = line.find(' ');
    if (afterVersion == std::string_view::npos) {
        return {};
    }
    std::string_view rest = line.substr(afterVersion + 1);
    while (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') {
        rest.remove_prefix(1);
    }
    return std::string(Trim(rest));
}

// An empty detail drops the colon too: Timeout alone reads "timed out".
HttpError MakeError(HttpErrorKind kind, std::string_view detail, std::string url) {
    std::string message(ToString(kind));
    if (!detail.empty()) {
        message += ": ";
        message += detail;
    }
    return HttpError{kind, std::move(message), std::move(url)};
}

// Two codes need more than curl's result: a failed connect counts as refused only when the OS
// error is ECONNREFUSED, and a write error means an oversized body only when OnBody set the flag.
// Unlisted codes become Other.
HttpErrorKind KindOf(CURLcode code, long osErrno, bool tooLarge) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return HttpErrorKind::InvalidUrl;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return HttpErrorKind::NameNotResolved;
        case CURLE_COULDNT_CONNECT:
            return osErrno == ECONNREFUSED ? HttpErrorKind::ConnectionRefused
                                           : HttpErrorKind::ConnectionFailed;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpErrorKind::Timeout;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
            return HttpErrorKind::Certificate;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CIPHER:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
            return HttpErrorKind::Tls;
        case CURLE_TOO_MANY_REDIRECTS:
            return HttpErrorKind::TooManyRedirects;
        case CURLE_WRITE_ERROR:
            return tooLarge ? HttpErrorKind::ResponseTooLarge : HttpErrorKind::Other;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return HttpErrorKind::ConnectionFailed;
        default:
            return HttpErrorKind::Other;
    }
}

// Zero means "set no limit" to the callers, so a tiny positive time is raised to 1: 0.0004 s would
// otherwise truncate to 0 and lose its limit. 2.5 s gives 2500; negative input gives 0.
long Milliseconds(double seconds) {
    return seconds > 0.0 ? std::max(1L, static_cast<long>(seconds * 1000.0)) : 0L;
}

// Exceptions stop here, since one that escaped Run would end the process and with it every other
// transfer.
void RunCompletion(const CurlWorker::Completion& completion, HttpResult result) {
    try {
        completion(std::move(result));
    } catch (const std::exception& e) {
        engine::Log::Error("[HttpClient] A completion failed: {}", e.what());
    } catch (...) {
        engine::Log::Error("[HttpClient] A completion failed with an unknown exception");
    }
}

}  // namespace

// One request from Submit to its completion. Curl keeps raw pointers to this object, its error
// buffer, header list and body, so it must stay at one heap address; only the unique_ptr to it
// moves.
struct CurlWorker::Transfer {
    PreparedRequest request;
    Completion completion;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    HttpResponse response;
    size_t maxBytes = 0;
    bool tooLarge = false;

    Transfer(PreparedRequest r, Completion c) : request(std::move(r)), completion(std::move(c)) {}
    // The handle goes first because curl does not copy the header list and may refer to it until
    // cleanup. A handle already added to the multi must have been removed from it before this
    // runs.
    ~Transfer() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        curl_slist_free_all(headerList);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    HttpError Cancelled() const {
        return MakeError(HttpErrorKind::Cancelled, "the HTTP client shut down first", request.Url);
    }
};

namespace {

// Curl calls this once per complete header line, status lines included. The bytes are not
// NUL-terminated, hence the view with an explicit length.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<CurlWorker::Transfer*>(user);
    const size_t length = size * count;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    HttpHeaders& headers = transfer->response.Headers;
    if (line.starts_with("HTTP/")) {
        // A new response begins (after a redirect or an interim 1xx): only the last one counts.
        headers.clear();
        transfer->response.ReasonPhrase = ReasonFromStatusLine(line);
    } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        // A line starting with a blank continues the header before it and is joined to its value
        // by one space; with no header before it, the line is dropped.
        if (!headers.empty()) {
            headers.back().Value += ' ';
            headers.back().Value += Trim(line);
        }
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
        // Splits at the first colon only: "Host: a:80" becomes "Host" and "a:80". The empty line
        // that ends the headers has no colon and is skipped.
        headers.push_back(
            {std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1)))});
    }
    return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<CurlWorker::Transfer*>(user);
    const size_t length = size * count;
    // Checked before appending, so the stored body never exceeds the limit. With a limit of 10 and
    // 8 bytes held, 2 more are accepted and 3 are refused. Curl has already decompressed the data,
    // so the limit applies to the unpacked size.
    if (transfer->response.Body.size() + length > transfer->maxBytes) {
        transfer->tooLarge = true;
        return 0;  // anything but `length` ends the transfer with CURLE_WRITE_ERROR
    }
    transfer->response.Body.append(data, length);
    return length;
}

}  // namespace

// Callers arriving during the first call wait in call_once until curl is ready, so any thread may
// come first.
void EnsureCurlInitialized() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Asks a short-lived handle for curl's default CA file. No handle, a failed query and a missing or
// empty path all give nothing; the path is copied before the handle is freed.
std::optional<std::string> SystemCaBundlePath() {
    EnsureCurlInitialized();
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        return std::nullopt;
    }
    char* path = nullptr;
    std::optional<std::string> result;
    if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &path) == CURLE_OK && path != nullptr &&
        *path != '\0') {
        result = path;
    }
    curl_easy_cleanup(easy);
    return result;
}

CurlWorker::CurlWorker(CurlWorkerSettings settings) : _settings(std::move(settings)) {
    EnsureCurlInitialized();
    _multi = curl_multi_init();
    if (_multi == nullptr) {
        throw std::runtime_error("HttpClient: curl_multi_init failed");
    }
    // Started last, because Run uses _multi and _settings at once.
    _thread = std::thread([this] { Run(); });
}

// The order matters: set the flag, wake the worker from its poll, join, and only then free the
// multi handle Run was using. A completion running on the worker thread must not destroy the
// worker, as the thread would be joining itself.
CurlWorker::~CurlWorker() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    curl_multi_wakeup(Multi(_multi));
    _thread.join();
    curl_multi_cleanup(Multi(_multi));
}

// Testing _stopping and queueing under one lock ensures that a request is either seen by Run's
// final sweep or refused here.
void CurlWorker::Submit(PreparedRequest request, Completion completion) {
    auto transfer = std::make_unique<Transfer>(std::move(request), std::move(completion));
    {
        std::lock_guard lock(_mutex);
        if (!_stopping) {
            _incoming.push_back(std::move(transfer));
        }
    }
    // Still set only if it was not moved into the queue, which means the worker is stopping. The
    // completion then runs right here, before Submit returns.
    if (transfer) {
        RunCompletion(transfer->completion, transfer->Cancelled());
        return;
    }
    curl_multi_wakeup(Multi(_multi));
}

void CurlWorker::Run() {
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> incoming;
        {
            std::lock_guard lock(_mutex);
            if (_stopping) {
                break;
            }
            // Swapping keeps the lock short and lets completions called from Start or Finish
            // submit new requests without deadlock.
            incoming.swap(_incoming);
        }
        for (auto& transfer : incoming) {
            Start(std::move(transfer));
        }
        int running = 0;
        curl_multi_perform(Multi(_multi), &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(Multi(_multi), &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            Transfer* transfer = nullptr;
            // Reads back the pointer Start stored with CURLOPT_PRIVATE.
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            const CURLcode code = message->data.result;  // `message` dies with the handle
            Finish(transfer, code);
        }
        // Returns early on socket activity, on a curl timer or on a wakeup. A wakeup sent before
        // the poll begins is remembered, so a request queued since the swap does not wait out the
        // full second.
        curl_multi_poll(Multi(_multi), nullptr, 0, PollMilliseconds, nullptr);
    }

    // Each handle leaves the multi before clear() destroys its transfer and cleans the handle up.
    for (auto& transfer : _active) {
        curl_multi_remove_handle(Multi(_multi), transfer->easy);
        RunCompletion(transfer->completion, transfer->Cancelled());
    }
    _active.clear();
    std::vector<std::unique_ptr<Transfer>> incoming;
    {
        std::lock_guard lock(_mutex);
        // Collects requests queued between the last swap and the stop flag. None can follow, since
        // Submit now refuses them.
        incoming.swap(_incoming);
    }
    for (auto& transfer : incoming) {
        RunCompletion(transfer->completion, transfer->Cancelled());
    }
}

// Every path either runs the completion with an error or puts the transfer in _active, so no
// request goes unanswered.
void CurlWorker::Start(std::unique_ptr<Transfer> transfer) {
    const PreparedRequest& request = transfer->request;
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        RunCompletion(transfer->completion,
                      MakeError(HttpErrorKind::Other, "curl_easy_init failed", request.Url));
        return;
    }
    transfer->easy = easy;
    transfer->maxBytes = _settings.MaxResponseBytes;

    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(easy, CURLOPT_URL, request.Url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MaxRedirects);
    // Keeps curl from using signals for timeouts, which is unsuitable in a process with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // every decoding curl supports
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!_settings.CaBundle.empty()) {
        // The bundle lives in the worker's settings, so curl need not copy it for every request.
        curl_blob blob{const_cast<char*>(_settings.CaBundle.data()), _settings.CaBundle.size(),
                       CURL_BLOB_NOCOPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    if (const long ms = Milliseconds(_settings.ConnectTimeoutSeconds); ms > 0) {
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, ms);
    }
    if (const long ms = Milliseconds(request.TimeoutSeconds); ms > 0) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, ms);
    }

    const bool sendsBody = request.Method != HttpMethod::Get && request.Method != HttpMethod::Head;
    switch (request.Method) {
        case HttpMethod::Get:
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            break;
        case HttpMethod::Head:
            // Tells curl not to wait for a body, which a HEAD response lacks even when it states a
            // length.
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            break;
        case HttpMethod::Post:
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            break;
        case HttpMethod::Put:
        case HttpMethod::Patch:
        case HttpMethod::Delete:
            // ToString gives a literal, so its data ends with a NUL.
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, ToString(request.Method).data());
            break;
    }
    // POST, PUT and PATCH set the fields even for an empty body, giving a length of 0; without
    // them a POST would make curl read its body from the read callback. A DELETE without a body
    // skips this and sends none.
    if (sendsBody && (request.Method != HttpMethod::Delete || !request.Body.empty())) {
        // The body stays in the transfer until it completes, so curl reads it in place.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.Body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.Body.size()));
    }

    bool hasContentType = false;
    for (const auto& header : request.Headers) {
        std::string line = header.Name;
        // "Name;" is curl's way of sending a header with an empty value.
        line += header.Value.empty() ? ";" : ": " + header.Value;
        transfer->headerList = curl_slist_append(transfer->headerList, line.c_str());
        // Wraps the header in a one-element list to reuse FindHeader's match in any case.
        hasContentType = hasContentType || FindHeader({header}, "Content-Type").has_value();
    }
    // No "Expect: 100-continue" round trip, and no content type the caller did not choose.
    transfer->headerList = curl_slist_append(transfer->headerList, "Expect:");
    if (!hasContentType) {
        transfer->headerList = curl_slist_append(transfer->headerList, "Content-Type:");
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerList);

    if (curl_multi_add_handle(Multi(_multi), easy) != CURLM_OK) {
        RunCompletion(transfer->completion,
                      MakeError(HttpErrorKind::Other, "curl_multi_add_handle failed", request.Url));
        return;
    }
    _active.push_back(std::move(transfer));
}

// Takes the transfer out of _active first, so it is owned here alone and freed on every return,
// after its completion has run.
void CurlWorker::Finish(Transfer* transfer, int curlCode) {
    auto it = std::find_if(_active.begin(), _active.end(),
                           [transfer](const auto& t) { return t.get() == transfer; });
    if (it == _active.end()) {
        return;
    }
    std::unique_ptr<Transfer> owned = std::move(*it);
    _active.erase(it);
    curl_multi_remove_handle(Multi(_multi), owned->easy);

    const auto code = static_cast<CURLcode>(curlCode);
    if (code != CURLE_OK) {
        long osErrno = 0;
        curl_easy_getinfo(owned->easy, CURLINFO_OS_ERRNO, &osErrno);
        const HttpErrorKind kind = KindOf(code, osErrno, owned->tooLarge);
        // The error buffer holds the specific text, such as host and port; curl may leave it
        // empty, and then the general text for the code is used.
        std::string detail = owned->errorBuffer[0] != '\0' ? std::string(owned->errorBuffer)
                                                           : std::string(curl_easy_strerror(code));
        if (kind == HttpErrorKind::ResponseTooLarge) {
            detail = "the body exceeds " + std::to_string(owned->maxBytes) + " bytes";
        }
        RunCompletion(owned->completion, MakeError(kind, detail, owned->request.Url));
        return;
    }

    HttpResponse& response = owned->response;
    long status = 0;
    curl_easy_getinfo(owned->easy, CURLINFO_RESPONSE_CODE, &status);
    response.StatusCode = static_cast<int>(status);
    if (response.ReasonPhrase.empty()) {
        response.ReasonPhrase = std::string(StandardReasonPhrase(response.StatusCode));
    }
    char* finalUrl = nullptr;
    curl_easy_getinfo(owned->easy, CURLINFO_EFFECTIVE_URL, &finalUrl);
    // Curl's string belongs to the handle, so it is copied into the response while the handle
    // still exists.
    response.FinalUrl = finalUrl != nullptr ? finalUrl : owned->request.Url;
    RunCompletion(owned->completion, std::move(response));
}

}  // namespace platform::detail
