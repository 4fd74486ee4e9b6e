#pragma once
// Shared pieces of the asset tests: a scratch folder, small pictures, a catalogue writer, a
// fixed-step runtime that waits for operations, the HTTP downloader over the platform client,
// and a loopback server that serves a bundle folder through the devserver's bundle service.

#include "apps/trelk-devserver/AssetBundleService.h"
#include "engine/assets/AssetCatalog.h"
#include "engine/assets/AssetOperation.h"
#include "engine/assets/IAssetDownloader.h"
#include "engine/image/Image.h"
#include "engine/scene/Runtime.h"
#include "platform/http/HttpAssetDownloader.h"
#include "platform/http/HttpClient.h"
#include "tests/platform/http/LoopbackServer.h"
#include "tests/support/ScratchFolder.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine::testing {

void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);
void WriteText(const std::filesystem::path& file, const std::string& text);
[[nodiscard]] std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file);

// A width x height RGBA picture whose pixel (x, y) is (x, y, 7, 255), as PNG bytes.
[[nodiscard]] std::vector<std::uint8_t> GradientPng(int width, int height);

// {"format": 1, "bundles": [...], "entries": [...]} as text.
[[nodiscard]] std::string CatalogText(const nlohmann::json& entries,
                                      const nlohmann::json& bundles = nlohmann::json::array());

// A DejaVu font of the system (fonts-dejavu-core).
[[nodiscard]] std::filesystem::path SystemFont();

// Steps frames until the operation is done (frames are cheap; workers and HTTP need real time).
class AssetRuntime {
public:
    template <typename T>
    bool Await(const AssetOperation<T>& operation) {
        return _runtime.RunUntil([&] { return operation.IsDone(); }, 50'000'000);
    }
    bool RunUntil(const std::function<bool()>& done) { return _runtime.RunUntil(done, 50'000'000); }
    void Step() { _runtime.Step(); }
    [[nodiscard]] engine::Runtime& Engine() { return _runtime; }

private:
    engine::testing::Runtime _runtime;
};

// The catalogue's downloads over the platform's HTTP client, as the module wires them.
using HttpAssetDownloader = platform::HttpAssetDownloader;

// A loopback HTTP server with the devserver's bundle service over `folder`, counting requests
// by path.
class BundleServer {
public:
    explicit BundleServer(std::filesystem::path folder);
    // "http://127.0.0.1:PORT/bundles/".
    [[nodiscard]] std::string BundlesUrl() const;
    [[nodiscard]] int Requests(const std::string& path) const;
    [[nodiscard]] int TotalRequests() const;

private:
    // Declared before the server, which stops (and waits for its handlers) first.
    trelk::devserver::AssetBundleService _service;
    mutable std::mutex _mutex;
    std::map<std::string, int> _requests;
    platform::testing::LoopbackServer _server;
};

}  // namespace engine::testing
