/*
 * Builds the devserver from its options and runs it. The constructor opens the database and the
 * file folder, clears leftovers, creates the services around those two shared stores, gathers
 * their routes in one table and gives it to the HTTP server; binding waits for Start. Start learns
 * the real port, derives the origin from it and only then serves. Stop ends the services first and
 * the HTTP server after them.
 */
#include "apps/trelk-devserver/DevServer.h"

#include "apps/trelk-devserver/AssetBundleService.h"
#include "apps/trelk-devserver/BackendService.h"
#include "apps/trelk-devserver/CloudAnchorService.h"
#include "apps/trelk-devserver/FileService.h"
#include "apps/trelk-devserver/TrendingStickerService.h"
#include "engine/base/log.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace trelk::devserver {

namespace {

const engine::Logger DevServerLog("DevServer");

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

// The PEM text of a certificate or key file, checked to hold one, so that a wrong file fails at
// start naming itself rather than as a bare refusal to listen.
std::string ReadPem(const std::filesystem::path& file, bool isKey) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Copying through rdbuf leaves the state of `in` alone, so this catches a file that did not
    // open. An empty file gets past it and is refused by the PEM check below.
    if (!in) {
        throw DevServerError("cannot serve HTTPS: cannot read " + file.string());
    }
    std::string pem = text.str();
    // The BIO reads pem's own buffer without copying it, so pem must stay unchanged until
    // BIO_free.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    bool valid = false;
    if (bio != nullptr) {
        if (isKey) {
            // Parsing is only a test: the object is dropped at once and the text is what the
            // caller gets. Both free functions accept null.
            EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
            valid = key != nullptr;
            EVP_PKEY_free(key);
        } else {
            X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
            valid = certificate != nullptr;
            X509_free(certificate);
        }
        BIO_free(bio);
    }
    if (!valid) {
        throw DevServerError("cannot serve HTTPS: " + file.string() + " holds no PEM " +
                             (isKey ? "private key" : "certificate"));
    }
    return pem;
}

}  // namespace

namespace {

// Admins are users too: their tokens open every route, and the admin routes check the user.
std::vector<std::string> AllTokens(const DevServerOptions& options) {
    std::vector<std::string> tokens = options.Tokens;
    tokens.insert(tokens.end(), options.AdminTokens.begin(), options.AdminTokens.end());
    return tokens;
}

}  // namespace

// _options is declared before _authenticator, so it is filled when AllTokens reads it; the
// parameter has been moved from by then. The leftover clean-up must come before any request is
// served, since an upload that is stored but not yet named by a record would count as unreferenced
// and be deleted.
DevServer::DevServer(DevServerOptions options)
    : _options(std::move(options)), _authenticator(AllTokens(_options)) {
    ValidateDevServerOptions(_options);
    // A folder that already exists is no error here.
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
    // A server killed mid-upload leaves half-written files, and files stored just before it
    // died that no record came to name; nothing would ever serve or remove either.
    const FileStore::Removed removed = _files->RemoveLeftovers(_database->FileNames());
    DevServerLog.Info("Start-up clean-up: removed {} partial and {} unreferenced files from {}",
                      removed.Partial, removed.Unreferenced, _files->Folder().string());

    HttpServerSettings settings;
    settings.Host = _options.Host;
    settings.Port = _options.Port;
    settings.Limits = _options.Limits;
    // Large uploads are spooled into the files folder itself, so that FileStore::StorePart can
    // take one over with a rename, which cannot cross file systems.
    settings.SpoolFolder = _files->Folder();
    // Validation has ensured that the key is set whenever the certificate is.
    if (_options.UsesTls()) {
        settings.CertificatePem = ReadPem(_options.TlsCertificate, false);
        settings.KeyPem = ReadPem(_options.TlsKey, true);
    }

    if (!_authenticator.HasTokens()) {
        DevServerLog.Warning("No token was given: every API request will be refused");
    }

    // The server's parts. A new service is one more IDevService here; its routes then join the
    // table below (see RouteTable.h).
    _services.push_back(
        std::make_unique<BackendService>(*_database, *_files, _address, _options.ApiVersion));
    _services.push_back(std::make_unique<FileService>(*_database, *_files));
    if (!_options.BundlesDir.empty()) {
        _services.push_back(std::make_unique<AssetBundleService>(_options.BundlesDir));
    }
    CloudAnchorServiceOptions anchors;
    anchors.HostingSeconds = _options.AnchorHostingSeconds;
    anchors.ResolvingSeconds = _options.AnchorResolvingSeconds;
    try {
        anchors.Worlds =
            ReadWorldNames(_options.RoomsDir.empty() ? DefaultRoomsFolder() : _options.RoomsDir);
    } catch (const std::runtime_error& e) {
        throw DevServerError(e.what());
    }
    for (const std::string& token : _options.AdminTokens) {
        // The service gets the user ids derived from the admin tokens, not the tokens.
        anchors.AdminUsers.insert(TokenAuthenticator::UserIdFor(token));
    }
    anchors.Faults = _options.CloudAnchorFaults;
    anchors.Clock = _options.CloudAnchorClock;
    anchors.OperationClock = _options.CloudAnchorOperationClock;
    _services.push_back(std::make_unique<CloudAnchorService>(*_database, std::move(anchors)));
    _services.push_back(std::make_unique<TrendingStickerService>(_address, _options.Trending));
    RouteTable routes;
    // A service added after this loop would have no routes in the table.
    for (const auto& service : _services) {
        service->AddRoutes(routes);
    }
    for (const Route& route : routes.Routes()) {
        if (route.Method != "GET" && route.Method != "POST" && route.Method != "PUT" &&
            route.Method != "DELETE") {
            throw DevServerError("unsupported method " + route.Method + " for " + route.Pattern);
        }
    }
    // The callback uses this object's authenticator, so the HTTP server must not outlive it.
    _http = std::make_unique<HttpServer>(
        std::move(settings), routes.Routes(),
        [this](std::string_view header) { return _authenticator.Authenticate(header); });
}

// After Stop the members go in reverse order of declaration: the HTTP server, then the services,
// then the stores they were built on.
DevServer::~DevServer() {
    Stop();
}

int DevServer::Start() {
    try {
        _port = _http->Bind();
        // Served addresses are made from the origin, so it is set before the first request.
        _address.Origin = std::string(_options.UsesTls() ? "https://" : "http://") +
                          OriginHost(_options.Host) + ":" + std::to_string(_port);
        _http->Serve();
    } catch (const HttpServerError& e) {
        throw DevServerError(e.what());
    }
    return _port;
}

// Runs again from the destructor after an explicit call, so each service's Stop has to tolerate
// being repeated.
void DevServer::Stop() {
    for (const auto& service : _services) {
        service->Stop();
    }
    if (_http) {
        _http->Stop();
    }
}

}  // namespace trelk::devserver
