#include "apps/trelk-devserver/DevServer.h"

#include "apps/trelk-devserver/AssetBundleService.h"
#include "apps/trelk-devserver/BackendService.h"
#include "apps/trelk-devserver/FileService.h"
#include "apps/trelk-devserver/WebEnvelope.h"
#include "engine/base/log.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <sys/socket.h>

#include <system_error>

namespace trelk::devserver {

namespace {

const engine::Logger Log("DevServer");

// Each keep-alive connection holds a worker until the client lets it go, and two simulated
// phones keep several each, so the pool is far larger than cpp-httplib's default.
constexpr size_t WorkerThreads = 64;
constexpr size_t MaxPayloadBytes = size_t{512} * 1024 * 1024;

std::string OriginHost(const std::string& host) {
    if (host == "0.0.0.0" || host.empty()) {
        return "127.0.0.1";
    }
    if (host == "::") {
        return "[::1]";
    }
    if (host.find(':') != std::string::npos) {
        return "[" + host + "]";
    }
    return host;
}

}  // namespace

DevServer::DevServer(DevServerOptions options)
    : _options(std::move(options)), _authenticator(_options.Tokens) {
    ValidateDevServerOptions(_options);
    std::error_code error;
    std::filesystem::create_directories(_options.DataDir, error);
    if (error) {
        throw DevServerError("cannot create the data folder " + _options.DataDir.string() + ": " +
                             error.message());
    }
    try {
        _database = DevDatabase::Open(_options.DataDir / "devserver.sqlite");
        _files = std::make_unique<FileStore>(_options.DataDir / "files");
    } catch (const std::runtime_error& e) {
        throw DevServerError(e.what());
    }

    if (_options.UsesTls()) {
        auto tls = std::make_unique<httplib::SSLServer>(_options.TlsCertificate.c_str(),
                                                        _options.TlsKey.c_str());
        if (!tls->is_valid()) {
            throw DevServerError("cannot serve HTTPS with the certificate " +
                                 _options.TlsCertificate.string() + " and the key " +
                                 _options.TlsKey.string());
        }
        _server = std::move(tls);
    } else {
        _server = std::make_unique<httplib::Server>();
    }
    _server->new_task_queue = [] { return new httplib::ThreadPool(WorkerThreads); };
    _server->set_payload_max_length(MaxPayloadBytes);
    _server->set_logger([](const httplib::Request& request, const httplib::Response& response) {
        Log.Info("{} {} -> {}, {} bytes", request.method, request.path, response.status,
                 response.body.size());
    });
    _server->set_exception_handler(
        [](const httplib::Request& request, httplib::Response& response, std::exception_ptr e) {
            std::string what = "unknown error";
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                what = ex.what();
            } catch (...) {
            }
            Log.Error("{} {} failed: {}", request.method, request.path, what);
            SendEnvelope(response, 500, "Internal server error");
        });
    // Routing failures and other bare errors get the envelope too.
    _server->set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty()) {
            const int status = response.status;
            SendEnvelope(response, status, status == 404 ? "Not found" : "Request failed");
        }
    });

    if (!_authenticator.HasTokens()) {
        Log.Warning("No token was given: every API request will be refused");
    }

    _services.push_back(
        std::make_unique<BackendService>(*_database, *_files, _address, _options.ApiVersion));
    _services.push_back(std::make_unique<FileService>(*_database, *_files));
    if (!_options.BundlesDir.empty()) {
        _services.push_back(std::make_unique<AssetBundleService>(_options.BundlesDir));
    }
    RouteTable routes;
    for (const auto& service : _services) {
        service->AddRoutes(routes);
    }
    for (const Route& route : routes.Routes()) {
        Install(route);
    }
}

DevServer::~DevServer() {
    Stop();
}

void DevServer::Install(const Route& route) {
    auto handler = [this, route](const httplib::Request& request, httplib::Response& response) {
        RequestContext context{request, {}};
        if (route.Access == RouteAccess::Token) {
            auto user = _authenticator.Authenticate(request.get_header_value("Authorization"));
            if (!user) {
                response.set_header("WWW-Authenticate", "Bearer");
                SendEnvelope(response, 401, "Unauthorized: a valid bearer token is required");
                return;
            }
            context.UserId = std::move(*user);
        }
        route.Handler(context, response);
    };
    if (route.Method == "GET") {
        _server->Get(route.Pattern, handler);
    } else if (route.Method == "POST") {
        _server->Post(route.Pattern, handler);
    } else if (route.Method == "PUT") {
        _server->Put(route.Pattern, handler);
    } else if (route.Method == "DELETE") {
        _server->Delete(route.Pattern, handler);
    } else {
        throw DevServerError("unsupported method " + route.Method + " for " + route.Pattern);
    }
}

int DevServer::Start() {
    // cpp-httplib listens with a backlog of 5, so a burst of connections loses SYNs and waits a
    // second for TCP to retry; listening again on the same socket enlarges the queue.
    int listener = -1;
    _server->set_socket_options([&listener](socket_t socket) {
        httplib::default_socket_options(socket);
        listener = socket;
    });
    if (_options.Port == 0) {
        _port = _server->bind_to_any_port(_options.Host);
    } else {
        _port = _server->bind_to_port(_options.Host, _options.Port) ? _options.Port : -1;
    }
    if (_port <= 0) {
        throw DevServerError("cannot listen on " + _options.Host + ":" +
                             std::to_string(_options.Port));
    }
    if (listener >= 0) {
        ::listen(listener, SOMAXCONN);
    }
    _address.Origin = std::string(_options.UsesTls() ? "https://" : "http://") +
                      OriginHost(_options.Host) + ":" + std::to_string(_port);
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

void DevServer::Stop() {
    if (_server) {
        _server->stop();
    }
    if (_thread.joinable()) {
        _thread.join();
    }
}

}  // namespace trelk::devserver
