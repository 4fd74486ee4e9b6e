#pragma once
// Where an imported photo of a rebuilt trelk fetches its picture. Unbound, the photo uses the
// picture download of the app-wide REST client (ContentDownloadUtils::DownloadImage).

#include "engine/async/Task.h"
#include "engine/render/Texture2D.h"

#include <memory>
#include <string>

namespace trelk {

class IPictureDownloader {
public:
    virtual ~IPictureDownloader() = default;
    // The picture at `url`; null when nothing usable arrives. Completes on the main thread.
    [[nodiscard]] virtual engine::Task<std::shared_ptr<engine::Texture2D>> DownloadImage(
        std::string url) = 0;
};

}  // namespace trelk
