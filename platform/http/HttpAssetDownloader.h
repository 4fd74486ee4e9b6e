#pragma once
// The asset catalogue's downloads (bundles, the remote catalogue and its hash) over an
// HttpClient of its own: a GET whose complete 2xx response is the download, and anything else
// (an error status, a transport failure) a failed download that names why. Neither request nor
// response headers ever reach the error text, so nothing secret can leak through it.
//
//   platform::HttpAssetDownloader downloader(queue);
//   engine::AssetCatalog catalog(settings, &downloader);  // the downloader outlives the catalogue
//
// Main thread: the tasks complete there. Destroying the downloader fails the downloads still
// open (as cancelled) in the next drain of the main-thread queue.

#include "engine/assets/IAssetDownloader.h"
#include "engine/async/MainThreadQueue.h"
#include "platform/http/HttpClient.h"

#include <string>

namespace platform {

class HttpAssetDownloader final : public engine::IAssetDownloader {
public:
    explicit HttpAssetDownloader(engine::MainThreadQueue& queue, HttpClientSettings settings = {});

    [[nodiscard]] engine::Task<engine::AssetDownload> Download(std::string url) override;

private:
    HttpClient _client;
};

}  // namespace platform
