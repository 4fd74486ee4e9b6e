#pragma once
// How the devserver's parts plug in: each service adds its routes to one table, saying for
// each whether it needs a bearer token, and the server installs them all. The backend's REST
// API and file hosting are services now; the cloud anchor service, asset bundles and the
// trending-sticker endpoint join the same way.

#include <httplib.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trelk::devserver {

enum class RouteAccess {
    Public,  // anyone, as a CDN would serve files
    Token,   // a known bearer token; others get 401 in the envelope
};

// Where clients reach the server ("http://127.0.0.1:PORT"); set before the first request and
// constant afterwards. Served file addresses are made from it.
struct ServerAddress {
    std::string Origin;
};

struct RequestContext {
    const httplib::Request& Request;
    // The authenticated user (see TokenAuthenticator); empty on public routes.
    std::string UserId;
};

using RouteHandler = std::function<void(const RequestContext&, httplib::Response&)>;

struct Route {
    std::string Method;   // "GET", "POST", "PUT", "DELETE"
    std::string Pattern;  // an ECMAScript regex matched against the whole decoded path
    RouteAccess Access = RouteAccess::Token;
    RouteHandler Handler;
};

class RouteTable {
public:
    void Add(std::string method, std::string pattern, RouteAccess access, RouteHandler handler) {
        _routes.push_back({std::move(method), std::move(pattern), access, std::move(handler)});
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
};

// Regex text matching `literal` exactly (for path prefixes inside patterns).
[[nodiscard]] std::string RegexEscape(std::string_view literal);

}  // namespace trelk::devserver
