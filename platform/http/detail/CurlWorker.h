#pragma once
// The thread behind an HttpClient: owns a curl multi handle and every transfer on it. Requests
// come in through Submit from any thread; each completion runs once, on the worker thread (or
// on the submitting thread when the worker is already stopping). Not part of the public API.

#include "platform/http/HttpTypes.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform::detail {

// A request with the client's default headers already merged in, ready for the worker.
struct PreparedRequest {
    HttpMethod Method = HttpMethod::Get;
    std::string Url;
    HttpHeaders Headers;
    std::string Body;
    double TimeoutSeconds = 0.0;  // 0: none
};

struct CurlWorkerSettings {
    double ConnectTimeoutSeconds = 0.0;
    std::size_t MaxResponseBytes = 0;
    // PEM text of the system's CA bundle plus the extra CA; empty: curl's default store.
    std::string CaBundle;
};

class CurlWorker {
public:
    using Completion = std::function<void(HttpResult)>;

    explicit CurlWorker(CurlWorkerSettings settings);
    // Completes every open request with HttpErrorKind::Cancelled, then joins the thread.
    ~CurlWorker();
    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;

    void Submit(PreparedRequest request, Completion completion);

    struct Transfer;

private:
    void Run();
    void Start(std::unique_ptr<Transfer> transfer);
    void Finish(Transfer* transfer, int curlCode);

    CurlWorkerSettings _settings;
    void* _multi = nullptr;  // CURLM*, kept out of the header
    std::mutex _mutex;
    std::vector<std::unique_ptr<Transfer>> _incoming;  // guarded by _mutex
    bool _stopping = false;                            // guarded by _mutex
    std::vector<std::unique_ptr<Transfer>> _active;    // worker thread only
    std::thread _thread;
};

// The system CA bundle curl was built to use (for example /etc/ssl/certs/ca-certificates.crt),
// or nothing when curl names none.
[[nodiscard]] std::optional<std::string> SystemCaBundlePath();

// Once per process, before the first handle.
void EnsureCurlInitialized();

}  // namespace platform::detail
