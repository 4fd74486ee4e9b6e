#pragma once
// Test servers on 127.0.0.1 with a port the system picks: a cpp-httplib server running on its
// own thread (HTTP, or HTTPS with a given certificate), and a raw one that answers every
// connection with fixed bytes, for status lines no library would write.

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform::testing {

class LoopbackServer {
public:
    // Plain HTTP.
    LoopbackServer();
    // HTTPS with the given PEM certificate and key.
    LoopbackServer(const std::filesystem::path& certificate, const std::filesystem::path& key);
    // Stops listening and waits for handlers still running.
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Register handlers before Start.
    [[nodiscard]] httplib::Server& Server() { return *_server; }
    // Binds and starts serving; connections are accepted from then on. Returns the port.
    int Start();
    [[nodiscard]] int Port() const { return _port; }
    // "http://127.0.0.1:PORT" or "https://...".
    [[nodiscard]] std::string BaseUrl() const;

private:
    void UseLargePool();

    std::unique_ptr<httplib::Server> _server;
    bool _tls = false;
    int _port = 0;
    std::thread _thread;
};

// Answers every connection with `response` once the request's header block has arrived, then
// closes it.
class RawHttpServer {
public:
    explicit RawHttpServer(std::string response);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    [[nodiscard]] std::string BaseUrl() const;

private:
    void Serve();

    std::string _response;
    int _listener = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::thread _thread;
};

// A handler that must not answer until the test says so (for timeouts and shutdown). Open
// releases every waiting handler; Entered tells whether one has started waiting.
class Gate {
public:
    // Waits until Open.
    void Wait();
    void Open();
    // Blocks until a handler waits (or the gate is open).
    void WaitUntilEntered();

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _open = false;
    int _entered = 0;
};

// A port on 127.0.0.1 where nothing listens (bound, then released).
[[nodiscard]] int ClosedLoopbackPort();

}  // namespace platform::testing
