#pragma once
// What a loopback test server saw of each request, for tests to check what a client sent: the
// handlers call Add, the test reads after the exchange. Safe to fill from the server's threads
// while the test reads.

#include <httplib.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace engine::testing {

// One request as the server received it.
struct SeenRequest {
    std::string Method;
    std::string Path;    // decoded
    std::string Target;  // as sent, before decoding
    std::string Body;
    std::multimap<std::string, std::string, httplib::detail::ci> Headers;

    // The first value of header `name` (any case), or "<absent>".
    [[nodiscard]] std::string Header(const std::string& name) const {
        auto it = Headers.find(name);
        return it == Headers.end() ? "<absent>" : it->second;
    }
};

class RequestLog {
public:
    void Add(const httplib::Request& request) {
        SeenRequest seen{request.method, request.path, request.target, request.body, {}};
        for (const auto& [name, value] : request.headers) {
            seen.Headers.emplace(name, value);
        }
        std::lock_guard lock(_mutex);
        _requests.push_back(std::move(seen));
    }
    [[nodiscard]] std::vector<SeenRequest> All() const {
        std::lock_guard lock(_mutex);
        return _requests;
    }
    // The last request, or an empty one when none came.
    [[nodiscard]] SeenRequest Last() const {
        std::lock_guard lock(_mutex);
        return _requests.empty() ? SeenRequest{} : _requests.back();
    }
    // The first request for `path`, or an empty one when none came.
    [[nodiscard]] SeenRequest ForPath(const std::string& path) const {
        std::lock_guard lock(_mutex);
        for (const auto& request : _requests) {
            if (request.Path == path) {
                return request;
            }
        }
        return {};
    }
    [[nodiscard]] std::size_t Count() const {
        std::lock_guard lock(_mutex);
        return _requests.size();
    }

private:
    mutable std::mutex _mutex;
    std::vector<SeenRequest> _requests;
};

}  // namespace engine::testing
