#pragma once
// How the devserver's parts plug in: each service adds its routes to one table, saying for
// each whether it needs a bearer token and what body it takes, and the server installs them
// all. The server matches the route and checks the token as soon as a request's head has
// arrived, before any byte of its body is read, and reads the body only as the route says.
//
// Adding a service (the trending-sticker endpoint, ...; CloudAnchorService is one): write a
// class implementing IDevService whose AddRoutes adds one Route per method and path, and
// create it in DevServer's constructor beside the others. Handlers get the request with its
// body already read (and bounded), fill the response (SendEnvelope for JSON answers,
// HttpResponse::SetFile for files, which are streamed with byte ranges), and may throw
// BadRequestError-style exceptions of their own; anything escaping is a 500 in the envelope.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trelk::devserver {

enum class RouteAccess {
    Public,  // anyone, as a CDN would serve files
    Token,   // a known bearer token; others get 401 in the envelope
};

// What a route reads of the request's body. Larger bodies get 413 before they are read.
enum class RouteBody {
    None,       // no body is read (a small one is skipped)
    Json,       // read into HttpRequest::Body, up to ServerLimits::MaxJsonBodyBytes
    Multipart,  // multipart/form-data, each part into HttpRequest::Parts (spilled to a file
                // when large), up to ServerLimits::MaxUploadBytes in all
};

// Where clients reach the server ("http://127.0.0.1:PORT"); set before the first request and
// constant afterwards. Served file addresses are made from it.
struct ServerAddress {
    std::string Origin;
};

// One part of a multipart body. Small parts stay in memory; larger ones are written as they
// arrive to a ".partial" file in the store's folder, which the server removes when the
// request ends unless a handler moved it into the store (FileStore::StorePart).
struct UploadPart {
    std::string Name;
    std::string FileName;
    std::string ContentType;
    std::uint64_t Size = 0;
    std::string Content;              // the bytes, when not spilled
    std::filesystem::path SpoolFile;  // the bytes, when spilled; empty otherwise

    [[nodiscard]] bool Spilled() const { return !SpoolFile.empty(); }
    // The first `count` bytes at most (to judge a file's type).
    [[nodiscard]] std::string Head(std::size_t count) const;
    // All bytes, or nothing when there are more than `limit`.
    [[nodiscard]] std::optional<std::string> ReadAll(std::uint64_t limit) const;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string Method;                // "GET" (also for HEAD), "POST", ...
    std::string Path;                  // decoded, without the query string
    std::vector<std::string> Matches;  // the route pattern's groups; [0] is the whole path
    HttpHeaders Headers;
    HttpHeaders Query;              // the query string's arguments, decoded, in their order
    std::string Body;               // RouteBody::Json only
    std::vector<UploadPart> Parts;  // RouteBody::Multipart only, in the order they came

    // The first header of that name (ignoring case), or "".
    [[nodiscard]] std::string Header(std::string_view name) const;
    // The first query argument of that name (exactly), or nothing.
    [[nodiscard]] std::optional<std::string> QueryValue(std::string_view name) const;
};

struct HttpResponse {
    int Status = 200;
    std::string ContentType;
    std::string Body;
    HttpHeaders Headers;
    // When set, the body is this file instead, read as it is sent (never whole into memory),
    // with the request's byte ranges applied.
    std::optional<std::filesystem::path> File;

    void SetContent(std::string body, std::string contentType) {
        Body = std::move(body);
        ContentType = std::move(contentType);
        File.reset();
    }
    void SetFile(std::filesystem::path file, std::string contentType) {
        File = std::move(file);
        ContentType = std::move(contentType);
        Body.clear();
    }
    void SetHeader(std::string name, std::string value) {
        Headers.emplace_back(std::move(name), std::move(value));
    }
};

struct RequestContext {
    const HttpRequest& Request;
    // The authenticated user (see TokenAuthenticator); empty on public routes.
    std::string UserId;
};

using RouteHandler = std::function<void(const RequestContext&, HttpResponse&)>;

struct Route {
    std::string Method;   // "GET", "POST", "PUT", "DELETE"
    std::string Pattern;  // an ECMAScript regex matched against the whole decoded path
    RouteAccess Access = RouteAccess::Token;
    RouteBody Body = RouteBody::None;
    RouteHandler Handler;
};

class RouteTable {
public:
    void Add(std::string method, std::string pattern, RouteAccess access, RouteBody body,
             RouteHandler handler) {
        _routes.push_back(
            {std::move(method), std::move(pattern), access, body, std::move(handler)});
    }
    [[nodiscard]] const std::vector<Route>& Routes() const { return _routes; }

private:
    std::vector<Route> _routes;
};

// One part of the devserver. Owned by the DevServer; handlers run on the server's threads, so
// a service keeps its state thread-safe.
class IDevService {
public:
    virtual ~IDevService() = default;
    [[nodiscard]] virtual std::string_view Name() const = 0;
    virtual void AddRoutes(RouteTable& routes) = 0;
    // Called before the server stops: a service whose handlers may wait ends the waits here, so
    // that the server's threads can finish.
    virtual void Stop() {}
};

// Regex text matching `literal` exactly (for path prefixes inside patterns).
[[nodiscard]] std::string RegexEscape(std::string_view literal);

}  // namespace trelk::devserver
