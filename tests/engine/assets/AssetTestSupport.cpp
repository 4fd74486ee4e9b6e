/*
 * These helpers write and read test files, build small PNG and catalogue inputs, and run a
 * loopback server over a bundle folder. The server's constructor collects the bundle service's
 * routes, wraps each handler in one that counts the request and translates between the two HTTP
 * libraries' types, and only then starts listening. Handlers and the counting getters share one
 * map under one mutex, because requests are served on the server's threads while a test reads the
 * totals.
 */
#include "tests/engine/assets/AssetTestSupport.h"

#include "engine/image/ImageCodec.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace engine::testing {

void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(file.parent_path());
    // Truncating matters when a test writes the same path again: a shorter file must not keep the
    // tail of the longer one.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::filesystem::path& file, const std::string& text) {
    WriteBytes(file, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> GradientPng(int width, int height) {
    Image image(width, height, PixelFormat::RGBA8);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The casts keep the low 8 bits, so the gradient repeats past 255: x = 256 gives red 0
            // again.
            image.SetPixel(x, y,
                           {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255});
        }
    }
    return EncodePng(image);
}

std::string CatalogText(const nlohmann::json& entries, const nlohmann::json& bundles) {
    return nlohmann::json{{"format", 1}, {"bundles", bundles}, {"entries", entries}}.dump(2);
}

std::filesystem::path SystemFont() {
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

BundleServer::BundleServer(std::filesystem::path folder) : _service(std::move(folder)) {
    trelk::devserver::RouteTable routes;
    _service.AddRoutes(routes);
    for (const auto& route : routes.Routes()) {
        // Every route below is registered with Get, so a route of another method would answer the
        // wrong requests; it stops the setup instead.
        if (route.Method != "GET") {
            throw std::logic_error("the bundle service only serves GET");
        }
        // The route table is local to this constructor, so the lambda keeps its own copy of the
        // handler.
        auto handler = route.Handler;
        _server.Server().Get(route.Pattern, [this, handler](const httplib::Request& request,
                                                            httplib::Response& response) {
            {
                // The lock covers the count alone, so slow file reads don't hold up other requests
                // or the getters.
                std::lock_guard lock(_mutex);
                ++_requests[request.path];
            }
            // The service's answer, sent by this test server instead of the devserver's.
            trelk::devserver::HttpRequest served;
            served.Method = request.method;
            served.Path = request.path;
            for (const auto& match : request.matches) {
                served.Matches.push_back(match.str());
            }
            trelk::devserver::HttpResponse answer;
            handler(trelk::devserver::RequestContext{served, {}}, answer);
            response.status = answer.Status;
            for (const auto& [name, value] : answer.Headers) {
                response.set_header(name, value);
            }
            // An answer may name a file instead of carrying a body; its bytes then replace the
            // body.
            if (answer.File) {
                std::ifstream in(*answer.File, std::ios::binary);
                answer.Body.assign(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
            }
            response.set_content(answer.Body, answer.ContentType);
        });
    }
    _server.Start();
}

std::string BundleServer::BundlesUrl() const {
    return _server.BaseUrl() + "/bundles/";
}

int BundleServer::Requests(const std::string& path) const {
    std::lock_guard lock(_mutex);
    auto it = _requests.find(path);
    // A path that was never requested counts as 0, and looking it up adds no entry.
    return it == _requests.end() ? 0 : it->second;
}

int BundleServer::TotalRequests() const {
    std::lock_guard lock(_mutex);
    int total = 0;
    for (const auto& [path, count] : _requests) {
        total += count;
    }
    return total;
}

}  // namespace engine::testing
