#pragma once
// Downloads a picture (PNG or JPEG) into a texture, for the discovery hint, imported photos of a
// rebuilt trelk and the video's context picture. The address is used unchanged and no bearer
// token is sent (the REST client's download client carries no default headers).
//
// Failures give no texture and one error line: "Unable to download texture from URL: <url>" when
// nothing or a status outside 200..299 came back, "Downloaded texture is NULL from URL: <url>"
// when the bytes are not a picture. The texture is not applied yet: it reaches the GPU when it is
// first drawn (or on Apply).

#include "engine/async/Task.h"
#include "engine/render/Texture2D.h"
#include "platform/http/IHttpClient.h"

#include <memory>
#include <string>

namespace trelk {

class ContentDownloadUtils {
public:
    // Through the download client of the app-wide REST client (JsonRestClient::Instance()),
    // after switching to the main thread. Without a REST client it fails as a download does.
    [[nodiscard]] static engine::Task<std::shared_ptr<engine::Texture2D>> DownloadImage(
        std::string url);

    // Through `client`, which must outlive the call. Start it on the main thread; decoding runs
    // on a worker and the task completes on the main thread.
    [[nodiscard]] static engine::Task<std::shared_ptr<engine::Texture2D>> DownloadImage(
        platform::IHttpClient& client, std::string url);
};

}  // namespace trelk
