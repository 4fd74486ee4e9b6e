#pragma once
// The asset catalogue's downloads (bundles, the remote catalogue and its hash) over an HTTP
// client of its own: a GET whose complete 2xx response is the download, and anything else
// (an error status, a transport failure) a failed download that names why. Neither request nor
// response headers ever reach the error text, so nothing secret can leak through it.
//
//   platform::HttpAssetDownloader downloader(httpFactory.CreateClient(queue));
//   engine::AssetCatalog catalog(settings, &downloader);  // the downloader outlives the catalogue
//
// Main thread: the tasks complete there. Destroying the downloader fails the downloads still
// open (as cancelled) in the next drain of the main-thread queue.

#include "engine/assets/IAssetDownloader.h"
#include "platform/http/IHttpClient.h"

#include <memory>
#include <string>

namespace platform {

class HttpAssetDownloader final : public engine::IAssetDownloader {
public:
    // Throws std::invalid_argument for a null client.
    explicit HttpAssetDownloader(std::unique_ptr<IHttpClient> client);

    [[nodiscard]] engine::Task<engine::AssetDownload> Download(std::string url) override;

private:
    std::unique_ptr<IHttpClient> _client;
};

}  // namespace platform
