#pragma once
// How the catalogue fetches remote content (bundles, the remote catalogue and its hash). The
// engine does not speak HTTP itself: whoever wires the catalogue adapts the platform's HTTP client
// to this interface (a few lines; the asset tests have one). The downloader must outlive the
// catalogue that uses it.

#include "engine/async/Task.h"

#include <string>

namespace engine {

struct AssetDownload {
    // True only for a complete 2xx response.
    bool Ok = false;
    std::string Body;
    // Why not, when !Ok: "HTTP 404 Not Found", "connection refused: ...". Never holds headers.
    std::string Error;
};

class IAssetDownloader {
public:
    virtual ~IAssetDownloader() = default;
    // GET `url`; the task completes on the main thread and never throws for a failed transfer.
    [[nodiscard]] virtual Task<AssetDownload> Download(std::string url) = 0;
};

}  // namespace engine
