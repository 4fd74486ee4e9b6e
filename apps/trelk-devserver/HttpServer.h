#pragma once
// The devserver's HTTP layer, on GNU libmicrohttpd: a few polling threads serve every
// connection from epoll, so a slow or idle client holds a socket, never a thread, and the
// others are answered meanwhile. For each request it matches the route and checks the bearer
// token as soon as the head has arrived, refuses a body larger than the route takes (413)
// before reading it, and reads the rest as the route says (RouteTable.h). Answers go out with
// their head and body together; requests pipelined on one connection are answered in order.
// File answers are read from the file as they are sent, with one byte range at most: ranges
// that overlap or touch are merged, and a request for several distinct ranges gets the whole
// file (200), so no Range header can multiply a file.
//
// Every answer is logged on one line ("[DevServer] GET /v1/posts/spray/ab12/ -> 200, 812
// bytes") with the method and path escaped (LogText) and neither headers nor query string, so
// no token reaches the log.
//
// Handlers run on the polling threads; the server owns its threads and waits for them in Stop.

#include "apps/trelk-devserver/RouteTable.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct MHD_Daemon;

namespace trelk::devserver {

class HttpServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The limits a client meets; DevServerOptions sets them from the command line.
struct ServerLimits {
    std::uint64_t MaxUploadBytes = std::uint64_t{256} * 1024 * 1024;  // a whole multipart body
    std::uint64_t MaxJsonBodyBytes = std::uint64_t{1} * 1024 * 1024;
    // Seconds a connection may stay silent: while its request is read and between requests.
    unsigned ReadTimeoutSeconds = 10;
    unsigned MaxConnections = 512;  // further connections are refused until one closes
    unsigned Threads = 4;           // polling threads, which also run the handlers
};

struct HttpServerSettings {
    std::string Host = "127.0.0.1";
    int Port = 0;  // 0: a free one
    // PEM texts; both empty to serve plain HTTP.
    std::string CertificatePem;
    std::string KeyPem;
    ServerLimits Limits;
    // Where large upload parts are written while they arrive; on the file store's file system,
    // so that a part is stored by renaming it.
    std::filesystem::path SpoolFolder;
};

class HttpServer {
public:
    // The user a bearer header stands for, or nothing.
    using Authenticator = std::function<std::optional<std::string>(std::string_view header)>;

    HttpServer(HttpServerSettings settings, std::vector<Route> routes, Authenticator authenticate);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the address and listens; returns the port (the one picked, for port 0). Connections
    // wait in the queue until Serve. Throws HttpServerError.
    int Bind();
    // Starts the threads that serve. Throws HttpServerError.
    void Serve();
    // Closes every connection and waits for the threads. Idempotent.
    void Stop();

    struct Exchange;  // one request in progress; HttpServer.cpp

private:
    struct CompiledRoute;

    friend struct Callbacks;
    const CompiledRoute* FindRoute(const std::string& method, const std::string& path,
                                   std::vector<std::string>& matches) const;

    HttpServerSettings _settings;
    std::vector<CompiledRoute> _routes;
    Authenticator _authenticate;
    int _listener = -1;
    MHD_Daemon* _daemon = nullptr;
};

// A Range header applied to a file of `size` bytes.
struct ByteRange {
    std::uint64_t Offset = 0;
    std::uint64_t Length = 0;
};
struct RangeAnswer {
    int Status = 200;  // 200 whole file, 206 `Range`, 416 nothing satisfiable
    ByteRange Range;
};
// Malformed headers are ignored (200), as HTTP allows.
[[nodiscard]] RangeAnswer ResolveRange(std::string_view header, std::uint64_t size);

}  // namespace trelk::devserver
