#pragma once
// The local stand-in for the maker's backend: an HTTP (or HTTPS) server (HttpServer.h) whose
// services (BackendService, FileService, AssetBundleService, CloudAnchorService, and later
// trending stickers) add their routes to one table. Records live in SQLite and files in a
// folder, both under the data folder:
//
//   DATA/devserver.sqlite    records, collections, donations, the index of files, cloud anchors
//   DATA/files/              uploaded files under generated names
//
// BackendService.h lists the API's routes and the parts of the host's multipart upload.
// Tests start it in-process on a free port; the trelk-devserver executable wraps it. Every
// request is logged on one line ("[DevServer] GET /v1/posts/spray/ab12/ -> 200, 812 bytes")
// with neither headers nor query string, so no token reaches the log. At start it removes what
// a killed server left in the files folder (partial files, files no record names) and logs how
// many.
//
// The object owns its database, file store, services and HTTP server.

#include "apps/trelk-devserver/DevDatabase.h"
#include "apps/trelk-devserver/DevServerOptions.h"
#include "apps/trelk-devserver/FileStore.h"
#include "apps/trelk-devserver/HttpServer.h"
#include "apps/trelk-devserver/RouteTable.h"
#include "apps/trelk-devserver/TokenAuthenticator.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace trelk::devserver {

class DevServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DevServer {
public:
    // Validates the options, creates the data folder and opens the store. Throws OptionsError
    // or DevServerError (an unusable folder, database, certificate or key).
    explicit DevServer(DevServerOptions options);
    // Stops serving (closes the connections, waits for the server's threads).
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Binds the port (a free one for port 0) and serves on threads of its own; returns the
    // port. Throws DevServerError when the address cannot be bound.
    int Start();
    // Idempotent.
    void Stop();

    // Valid after Start: "http://127.0.0.1:PORT" (https with TLS).
    [[nodiscard]] const std::string& Origin() const { return _address.Origin; }
    // Origin followed by the API version: the module's ServerAddress + ApiVersion.
    [[nodiscard]] std::string ApiBaseUrl() const { return Origin() + _options.ApiVersion; }
    [[nodiscard]] int Port() const { return _port; }
    [[nodiscard]] const DevServerOptions& Options() const { return _options; }
    [[nodiscard]] DevDatabase& Database() { return *_database; }
    [[nodiscard]] const FileStore& Files() const { return *_files; }

private:
    DevServerOptions _options;
    std::unique_ptr<DevDatabase> _database;
    std::unique_ptr<FileStore> _files;
    TokenAuthenticator _authenticator;
    ServerAddress _address;
    std::vector<std::unique_ptr<IDevService>> _services;
    std::unique_ptr<HttpServer> _http;
    int _port = 0;
};

}  // namespace trelk::devserver
