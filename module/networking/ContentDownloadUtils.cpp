/*
 * Fetches a picture over HTTP and turns it into a texture, reporting each failure as a null
 * texture plus a log line. The overload without a client finds the app-wide REST client and hands
 * its download client to the other one, which requests, checks the status, decodes on a worker and
 * builds the texture.
 */
#include "module/networking/ContentDownloadUtils.h"

#include "engine/async/Awaitables.h"
#include "engine/base/log.h"
#include "engine/image/ImageCodec.h"
#include "module/networking/JsonRestClient.h"
#include "module/networking/UrlText.h"

#include <exception>
#include <optional>
#include <span>

namespace trelk {

namespace {

const engine::Logger ContentDownloadUtilsLog("ContentDownloadUtils");

// Used for a missing REST client as well as a failed request, so both end in the same line. The
// address goes through RedactUrlForLog before it is logged.
void LogDownloadFailure(const std::string& url) {
    ContentDownloadUtilsLog.Error("Unable to download texture from URL: " + RedactUrlForLog(url));
}

}  // namespace

engine::Task<std::shared_ptr<engine::Texture2D>> ContentDownloadUtils::DownloadImage(
    std::string url) {
    co_await engine::SwitchToMainThread();
    JsonRestClient* restClient = JsonRestClient::Instance();
    if (restClient == nullptr) {
        ContentDownloadUtilsLog.Error("No REST client exists to download pictures with");
        LogDownloadFailure(url);
        co_return nullptr;
    }
    engine::Task<std::shared_ptr<engine::Texture2D>> downloading =
        DownloadImage(restClient->DownloadClient(), std::move(url));
    co_return co_await std::move(downloading);
}

engine::Task<std::shared_ptr<engine::Texture2D>> ContentDownloadUtils::DownloadImage(
    platform::IHttpClient& client, std::string url) {
    // The address is passed without being moved, because the failure lines below still need it.
    engine::Task<platform::HttpResult> requesting = client.Get(url);
    platform::HttpResult result = co_await std::move(requesting);
    if (!result || !result.Response().IsSuccess()) {
        LogDownloadFailure(url);
        co_return nullptr;
    }
    // Decoding is the slow part and its input is outside data; a worker does it and anything it
    // refuses is a picture that is not there.
    auto decode = [body = std::move(result).Response().Body]() -> std::optional<engine::Image> {
        // An exception and an empty image both become nullopt, so the caller has a single case to
        // handle and a broken picture never surfaces as an exception from the worker.
        try {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.data());
            engine::Image image = engine::DecodeImage(std::span(bytes, body.size()));
            if (image.Empty()) {
                return std::nullopt;
            }
            return image;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    engine::Task<std::optional<engine::Image>> decoding = engine::RunOnWorker(std::move(decode));
    std::optional<engine::Image> image = co_await std::move(decoding);
    // The request itself succeeded here, hence a different message: the bytes arrived but did not
    // decode.
    if (!image) {
        ContentDownloadUtilsLog.Error("Downloaded texture is NULL from URL: " +
                                      RedactUrlForLog(url));
        co_return nullptr;
    }
    co_return engine::Texture2D::FromImage(std::move(*image));
}

}  // namespace trelk
