#include "tests/platform/http/LoopbackServer.h"


#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace platform::testing {

namespace {

constexpr const char* Host = "127.0.0.1";

int BoundLoopbackSocket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        throw std::runtime_error("socket() failed");
    }
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("bind() failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

LoopbackServer::LoopbackServer() : _server(std::make_unique<httplib::Server>()) {
    UseLargePool();
}

LoopbackServer::LoopbackServer(const std::filesystem::path& certificate,
                               const std::filesystem::path& key)
    : _server(std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str())), _tls(true) {
    if (!_server->is_valid()) {
        throw std::runtime_error("the HTTPS test server refused its certificate or key");
    }
    UseLargePool();
}

// Each keep-alive connection holds a server worker until the client closes it, so the default
// pool (one worker per core, at least 8) could leave a test's requests unanswered for seconds.
void LoopbackServer::UseLargePool() {
    _server->new_task_queue = [] { return new httplib::ThreadPool(32); };
}

LoopbackServer::~LoopbackServer() {
    _server->stop();
    if (_thread.joinable()) {
        _thread.join();
    }
}

int LoopbackServer::Start() {
    // cpp-httplib listens with a backlog of 5, so a burst of connections loses SYNs and waits a
    // second for TCP to retry; listening again on the same socket enlarges the queue.
    int listener = -1;
    _server->set_socket_options([&listener](socket_t socket) {
        httplib::default_socket_options(socket);
        listener = socket;
    });
    _port = _server->bind_to_any_port(Host);
    if (_port <= 0) {
        throw std::runtime_error("the test server could not bind a loopback port");
    }
    if (listener >= 0) {
        ::listen(listener, SOMAXCONN);
    }
    auto ended = std::make_shared<std::atomic<bool>>(false);
    _thread = std::thread([this, ended] {
        _server->listen_after_bind();
        *ended = true;
    });
    // cpp-httplib's stop() does nothing until the listening loop has begun, so a server stopped
    // right after starting would keep its thread in accept() for good: wait for the loop.
    while (!_server->is_running() && !*ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return _port;
}

std::string LoopbackServer::BaseUrl() const {
    return std::string(_tls ? "https://" : "http://") + Host + ":" + std::to_string(_port);
}

RawHttpServer::RawHttpServer(std::string response) : _response(std::move(response)) {
    _listener = BoundLoopbackSocket(_port);
    if (::listen(_listener, 16) != 0) {
        ::close(_listener);
        throw std::runtime_error("listen() failed");
    }
    _thread = std::thread([this] { Serve(); });
}

RawHttpServer::~RawHttpServer() {
    _stopping = true;
    // Wakes the blocked accept().
    ::shutdown(_listener, SHUT_RDWR);
    _thread.join();
    ::close(_listener);
}

std::string RawHttpServer::BaseUrl() const {
    return std::string("http://") + Host + ":" + std::to_string(_port);
}

void RawHttpServer::Serve() {
    while (!_stopping) {
        const int connection = ::accept(_listener, nullptr, nullptr);
        if (connection < 0) {
            continue;
        }
        std::string received;
        char buffer[4096];
        while (received.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            received.append(buffer, static_cast<size_t>(n));
        }
        size_t sent = 0;
        while (sent < _response.size()) {
            const ssize_t n =
                ::send(connection, _response.data() + sent, _response.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += static_cast<size_t>(n);
        }
        ::shutdown(connection, SHUT_WR);
        ::close(connection);
    }
}

void Gate::Wait() {
    std::unique_lock lock(_mutex);
    ++_entered;
    _changed.notify_all();
    _changed.wait(lock, [this] { return _open; });
}

void Gate::Open() {
    std::lock_guard lock(_mutex);
    _open = true;
    _changed.notify_all();
}

void Gate::WaitUntilEntered() {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _open || _entered > 0; });
}

int ClosedLoopbackPort() {
    int port = 0;
    ::close(BoundLoopbackSocket(port));
    return port;
}

}  // namespace platform::testing
