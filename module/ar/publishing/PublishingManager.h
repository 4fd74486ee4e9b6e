#pragma once
// The last step of publishing: stores the photo and the camera picture as JPEG files in the
// temporary cache, finishes the record (picture entries, creation and update times, data
// version), writes it as JSON and hands that JSON to the host ("goToPublish"), which owns the
// flow from there and uploads the record with its files. The module itself uploads nothing.
//
// A creation-scene service; main thread. The JPEG encoding and the file writes run on workers
// while frames keep coming; the textures are read on the main thread only. The record must
// outlive the task (it is the session's active record).
//
// A record that cannot be written as JSON is not handed over: the host would take an empty text
// for a record. ReportPublishFailure then tells the user, and the exit reason stays as it was, so
// taking the photo again retries.

#include "engine/async/Task.h"
#include "engine/render/Texture2D.h"
#include "module/records/TrelkData.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class SignalBus;
}

namespace trelk {

class AppController;
class INativeAPIManager;

class PublishingManager final {
public:
    // The watermarked photo's folder in the temporary cache; the camera picture lies in the cache
    // folder itself.
    static constexpr std::string_view ScreenshotDirectory = "UnCompeteSprays";

    // `logJson` logs the whole JSON handed over.
    PublishingManager(engine::SignalBus& signalBus, INativeAPIManager& nativeAPIManager,
                      AppController& appController, bool logJson = true);

    // PublishTrelkAsync, fire-and-forget.
    void PublishTrelk(TrelkData& record, std::shared_ptr<engine::Texture2D> screenshot,
                      std::shared_ptr<engine::Texture2D> cameraImage);
    // Pictures, record fields, JSON, then the exit reason Publish and the host's "goToPublish".
    // Either picture may be null (or fail to be written): that slot's picture record stays as it
    // was, with an error line.
    [[nodiscard]] engine::Task<void> PublishTrelkAsync(
        TrelkData& record, std::shared_ptr<engine::Texture2D> screenshot,
        std::shared_ptr<engine::Texture2D> cameraImage);

    // "<cache>/UnCompeteSprays/screenshot_R_T.jpg" into SprayThumbnail.
    [[nodiscard]] engine::Task<void> SaveTrelkScreenshotImage(
        TrelkData& record, std::shared_ptr<engine::Texture2D> screenshot);
    // "<cache>/context_R_T.jpg" into SprayContext.
    [[nodiscard]] engine::Task<void> SaveTrelkContextImage(
        TrelkData& record, std::shared_ptr<engine::Texture2D> cameraImage);

    // A step of publishing failed and nothing is handed over: an error line,
    // TrelkPublishFailedSignal with `error`, and the "PublishFailurePopup" showing it.
    void ReportPublishFailure(const std::string& error);

    // prefix + "_" + eight random lower-case letters or digits + "_" + local time as
    // yyyyMMddHHmmssfff + ".jpg".
    [[nodiscard]] static std::string PictureFileName(std::string_view prefix,
                                                     std::chrono::system_clock::time_point now);

    [[nodiscard]] bool LogJson() const { return _logJson; }
    void SetLogJson(bool logJson) { _logJson = logJson; }

private:
    // Encodes on a worker and writes <cache>/<directory>/<prefix>_R_T.jpg; the file's full path,
    // or none with an error line when the picture cannot be read, encoded or written.
    [[nodiscard]] static engine::Task<std::optional<std::string>> SaveJpeg(
        const engine::Texture2D& picture, std::string directory, std::string prefix);

    engine::SignalBus& _signalBus;
    INativeAPIManager& _nativeAPIManager;
    AppController& _appController;
    bool _logJson;
};

}  // namespace trelk
