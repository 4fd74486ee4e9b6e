#include "platform/http/HttpAssetDownloader.h"

#include <stdexcept>
#include <utility>

namespace platform {

HttpAssetDownloader::HttpAssetDownloader(std::unique_ptr<IHttpClient> client)
    : _client(std::move(client)) {
    if (!_client) {
        throw std::invalid_argument("HttpAssetDownloader needs an HTTP client");
    }
}

engine::Task<engine::AssetDownload> HttpAssetDownloader::Download(std::string url) {
    // Started before the first suspension, so the request does not depend on this object
    // afterwards.
    engine::Task<HttpResult> request = _client->Get(std::move(url));
    HttpResult result = co_await std::move(request);
    engine::AssetDownload download;
    if (!result) {
        // "<cause>: <transport detail>"; the client keeps headers out of it.
        download.Error = result.Error().Message;
        co_return download;
    }
    HttpResponse response = std::move(result).Response();
    if (!response.IsSuccess()) {
        download.Error = "HTTP " + std::to_string(response.StatusCode);
        if (!response.ReasonPhrase.empty()) {
            download.Error += " " + response.ReasonPhrase;
        }
        co_return download;
    }
    download.Ok = true;
    download.Body = std::move(response.Body);
    co_return download;
}

}  // namespace platform
