// Fuzzes the devserver's other request input: the JSON bodies of the collection and donation
// calls, the ids and names taken from request paths (records, files, asset bundles), and the
// Authorization header. The first byte picks which; the rest is the body, the decoded path
// segment or the header. Every answer must be an envelope with 200, 400 or 404 (never an escaping
// exception); a path segment the server refuses is 400 and touches no file; a served bundle or
// file is only ever one from the server's own folders; a bearer token is accepted only when it is
// the server's token.
//
// The selecting byte is a letter in the seeds (C, U, D, S, F, B, A in the order of Mode); any
// other byte picks by its value.
#include "apps/trelk-devserver/AssetBundleService.h"
#include "apps/trelk-devserver/BackendService.h"
#include "apps/trelk-devserver/DevDatabase.h"
#include "apps/trelk-devserver/FileService.h"
#include "apps/trelk-devserver/FileStore.h"
#include "apps/trelk-devserver/RouteTable.h"
#include "apps/trelk-devserver/TokenAuthenticator.h"
#include "engine/base/log.h"
#include "fuzz/FuzzSupport.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;
using namespace trelk::devserver;

const std::string UserId = "user-00fuzz00fuzz00ff";
const std::string Token = "fuzz-token-1";
// A record the bodies can name: its charity is 7.
const std::string SprayId = "sample-1";
const std::string BundleBytes = "{\"format\":1,\"entries\":[]}";
const std::string SecretBytes = "outside the bundle folder";

enum class Mode : std::uint8_t {
    Collect,
    Uncollect,
    Donate,
    GetSpray,
    GetFile,
    GetBundle,
    Auth,
    Count
};

struct Server {
    std::unique_ptr<DevDatabase> database;
    std::unique_ptr<FileStore> files;
    ServerAddress address{"http://127.0.0.1:8080"};
    std::unique_ptr<BackendService> backend;
    std::unique_ptr<FileService> fileService;
    std::unique_ptr<AssetBundleService> bundles;
    RouteTable routes;
    std::string storedName;

    Server() {
        const fs::path data = fuzz::ScratchFolder::Path() / "devserver";
        fs::create_directories(data);
        database = DevDatabase::Open(data / "devserver.sqlite");
        files = std::make_unique<FileStore>(data / "files");
        storedName = files->Store("\x89PNG\r\n\x1A\nfuzz", ".png");
        database->InsertSpray(
            SprayId, UserId,
            R"({"id":"sample-1","charity":{"id":7,"name":"Fund"},"screenShotPath":{"url":"/files/)" +
                storedName + R"("}})",
            {{storedName, "image/png", 12}});
        fuzz::ScratchFolder::Write("devserver/secret.json", SecretBytes);
        fuzz::ScratchFolder::Write("devserver/bundles/catalog.json", BundleBytes);
        backend = std::make_unique<BackendService>(*database, *files, address, "/v1/");
        fileService = std::make_unique<FileService>(*database, *files);
        bundles = std::make_unique<AssetBundleService>(data / "bundles");
        backend->AddRoutes(routes);
        fileService->AddRoutes(routes);
        bundles->AddRoutes(routes);
    }

    // As the server dispatches: the first route of the method whose pattern matches the whole
    // decoded path; none is a 404 from the server itself, with no handler run.
    std::optional<HttpResponse> Call(const std::string& method, HttpRequest& request) {
        for (const Route& route : routes.Routes()) {
            const std::regex pattern(route.Pattern);
            std::smatch match;
            if (route.Method != method || !std::regex_match(request.Path, match, pattern)) {
                continue;
            }
            request.Matches.clear();
            for (const auto& group : match) {
                request.Matches.push_back(group.str());
            }
            HttpResponse response;
            RequestContext context{request, route.Access == RouteAccess::Token ? UserId : ""};
            try {
                route.Handler(context, response);
            } catch (const std::exception& error) {
                fuzz::Violation("a request never ends in an escaping exception (a 500)",
                                method + " " + request.Path + ": " + error.what());
            }
            return response;
        }
        return std::nullopt;
    }
};

Server& TheServer() {
    static Server server;
    return server;
}

// What a file answer would send: the file's bytes.
std::string FileBytes(const HttpResponse& response) {
    std::ifstream in(*response.File, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `servesFiles`: a 200 carries the file itself rather than an envelope.
void CheckEnvelope(const HttpResponse& response, bool servesFiles) {
    fuzz::Check(response.Status == 200 || response.Status == 400 || response.Status == 404,
                "a request answers 200, 400 or 404", response.Body);
    if (response.Status == 200 && servesFiles) {
        fuzz::Check(response.File.has_value(), "a served file is sent from its file");
        return;
    }
    const auto body = nlohmann::json::parse(response.Body, nullptr, false);
    fuzz::Check(!body.is_discarded() && body.is_object() &&
                    body.value("code", 0) == response.Status && body.contains("msg") &&
                    body["msg"].is_string() && body.contains("data"),
                "every answer is an envelope whose code is the status", response.Body);
}

void Post(Server& server, const std::string& path, std::string_view body) {
    HttpRequest request;
    request.Method = "POST";
    request.Path = path;
    request.Body = std::string(body);
    request.Headers.emplace_back("Content-Type", "application/json");
    const auto response = server.Call("POST", request);
    fuzz::Check(response.has_value(), "the body routes exist");
    CheckEnvelope(*response, false);
}

std::optional<HttpResponse> Get(Server& server, const std::string& path, bool servesFiles) {
    HttpRequest request;
    request.Method = "GET";
    request.Path = path;
    const auto response = server.Call("GET", request);
    if (response) {
        CheckEnvelope(*response, servesFiles);
    }
    return response;
}

void FuzzSprayId(Server& server, std::string_view id) {
    const auto response = Get(server, "/v1/posts/spray/" + std::string(id) + "/", false);
    if (!response) {
        return;
    }
    if (!BackendService::IsValidSprayId(id)) {
        fuzz::Check(response->Status == 400, "an invalid id is refused before any lookup");
    } else {
        fuzz::Check(response->Status == (id == SprayId ? 200 : 404),
                    "a valid id is found exactly when it is stored");
    }
}

void FuzzFileName(Server& server, std::string_view name) {
    const auto response = Get(server, "/files/" + std::string(name), true);
    if (!response) {
        return;
    }
    if (!FileStore::IsStoredName(name)) {
        fuzz::Check(response->Status == 400, "a name the store cannot make is refused");
    }
    if (response->Status == 200) {
        fuzz::Check(name == server.storedName, "only a stored file is served");
    }
}

void FuzzBundleName(Server& server, std::string_view name) {
    const auto response = Get(server, "/bundles/" + std::string(name), true);
    if (!response) {
        return;
    }
    if (!AssetBundleService::IsServableName(name)) {
        fuzz::Check(response->Status == 400, "a bundle name that is not plain is refused");
    }
    if (response->Status == 200) {
        fuzz::Check(name == "catalog.json" && FileBytes(*response) == BundleBytes,
                    "only a file of the bundle folder is served", name);
    }
}

void FuzzAuthorization(std::string_view header) {
    static const TokenAuthenticator authenticator({Token});
    const std::optional<std::string> user = authenticator.Authenticate(header);
    // The header's scheme in any case, then the token with spaces around it.
    bool expected = false;
    constexpr std::string_view Scheme = "bearer ";
    if (header.size() > Scheme.size()) {
        std::string scheme(header.substr(0, Scheme.size()));
        for (char& c : scheme) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        std::string_view rest = header.substr(Scheme.size());
        const std::size_t first = rest.find_first_not_of(' ');
        const std::size_t last = rest.find_last_not_of(' ');
        expected = scheme == Scheme && first != std::string_view::npos &&
                   rest.substr(first, last - first + 1) == Token;
    }
    fuzz::Check(user.has_value() == expected, "only the server's token is accepted");
    if (user) {
        fuzz::Check(*user == TokenAuthenticator::UserIdFor(Token), "a token stands for its user");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetConsoleEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    constexpr std::string_view Letters = "CUDSFBA";
    const std::size_t letter = Letters.find(static_cast<char>(data[0]));
    const auto mode = static_cast<Mode>(letter != std::string_view::npos
                                            ? letter
                                            : data[0] % static_cast<std::uint8_t>(Mode::Count));
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    Server& server = TheServer();
    switch (mode) {
        case Mode::Collect:
            Post(server, "/v1/posts/collection/create/", rest);
            break;
        case Mode::Uncollect:
            Post(server, "/v1/posts/collection/delete/", rest);
            break;
        case Mode::Donate:
            Post(server, "/v1/posts/donation-form/create/", rest);
            break;
        case Mode::GetSpray:
            FuzzSprayId(server, rest);
            break;
        case Mode::GetFile:
            FuzzFileName(server, rest);
            break;
        case Mode::GetBundle:
            FuzzBundleName(server, rest);
            break;
        case Mode::Auth:
        case Mode::Count:
            FuzzAuthorization(rest);
            break;
    }
    return 0;
}
