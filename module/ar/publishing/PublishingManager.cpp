/*
 * Takes one publish from textures to the host: picture files first, then the record's fields, its
 * JSON and the hand-over. The two picture tasks share the record but write different fields, and
 * the JSON is made only after both have ended. An error caught while saving a picture is logged
 * and the publish goes on, whereas a JSON error ends it through ReportPublishFailure.
 */
#include "module/ar/publishing/PublishingManager.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/async/WhenAll.h"
#include "engine/base/log.h"
#include "engine/di/SignalBus.h"
#include "engine/image/ImageCodec.h"
#include "engine/ui/Popup.h"
#include "module/core/AppController.h"
#include "module/core/INativeAPIManager.h"
#include "module/core/TrelkConstants.h"
#include "module/core/TrelkSignals.h"
#include "module/core/TrelkUtils.h"
#include "module/records/RecordJson.h"
#include "module/ui/GenericPopup.h"
#include "module/ui/ViewShellPopups.h"

#include <fmt/format.h>

#include <exception>
#include <filesystem>
#include <optional>
#include <utility>

namespace trelk {

namespace {

const engine::Logger PublishingManagerLog("PublishingManager");

}  // namespace

PublishingManager::PublishingManager(engine::SignalBus& signalBus,
                                     INativeAPIManager& nativeAPIManager,
                                     AppController& appController, bool logJson)
    : _signalBus(signalBus),
      _nativeAPIManager(nativeAPIManager),
      _appController(appController),
      _logJson(logJson) {
}

// The caller gets no task to await, so it can learn of a JSON failure only from the signal or the
// popup.
void PublishingManager::PublishTrelk(TrelkData& record,
                                     std::shared_ptr<engine::Texture2D> screenshot,
                                     std::shared_ptr<engine::Texture2D> cameraImage) {
    engine::Forget(PublishTrelkAsync(record, std::move(screenshot), std::move(cameraImage)),
                   "PublishingManager");
}

// The shared pointers are taken by value, so the textures stay alive across the waits even if the
// caller drops its own.
engine::Task<void> PublishingManager::PublishTrelkAsync(
    TrelkData& record, std::shared_ptr<engine::Texture2D> screenshot,
    std::shared_ptr<engine::Texture2D> cameraImage) {
    co_await engine::SwitchToMainThread();
    // Both pictures are encoded at the same time; each fills its own slot of the record.
    std::vector<engine::Task<void>> pictures;
    pictures.push_back(SaveTrelkScreenshotImage(record, std::move(screenshot)));
    pictures.push_back(SaveTrelkContextImage(record, std::move(cameraImage)));
    // Without this wait the record could be written as JSON while it still holds its earlier
    // picture entries.
    co_await engine::WhenAll(std::move(pictures));

    record.SprayImage = ImageData{.Url = ""};
    // One clock reading serves both fields, so they are exactly equal. A retry on the same record
    // overwrites both with the new time.
    const DateTime now = DateTime::UtcNow();
    record.CreatedAt = now;
    record.UpdatedAt = now;
    record.DataVersion = std::string(TrelkConstants::TemplatesDataVersion);

    std::string json;
    try {
        json = ToJson(record);
    } catch (const std::exception& error) {
        // Handing over an empty text would look like a record to the host: stop here instead.
        ReportPublishFailure(std::string("the record could not be written as JSON: ") +
                             error.what());
        co_return;
    }
    if (_logJson) {
        PublishingManagerLog.Info("TrelkData JSON:");
        PublishingManagerLog.Info("{}", json);
    }
    PublishingManagerLog.Info("Calling native publish flow");
    // Set only once the JSON exists, and before the host is called, so the reason is already in
    // place if the host starts leaving at once.
    _appController.SetExitReason(ExitReason::Publish);
    _nativeAPIManager.GoToPublish(json);
}

engine::Task<void> PublishingManager::SaveTrelkScreenshotImage(
    TrelkData& record, std::shared_ptr<engine::Texture2D> screenshot) {
    if (!screenshot) {
        PublishingManagerLog.Error("Screenshot null cannot save locally");
        co_return;
    }
    // SaveJpeg takes the texture by reference. The pointer in this coroutine's frame keeps it
    // valid until the await ends.
    std::optional<std::string> path =
        co_await SaveJpeg(*screenshot, std::string(ScreenshotDirectory), "screenshot");
    if (path) {
        record.SprayThumbnail = ImageData{.Url = *path};
    }
}

engine::Task<void> PublishingManager::SaveTrelkContextImage(
    TrelkData& record, std::shared_ptr<engine::Texture2D> cameraImage) {
    if (!cameraImage) {
        PublishingManagerLog.Error("CameraTexture null cannot save locally");
        co_return;
    }
    std::optional<std::string> path = co_await SaveJpeg(*cameraImage, "", "context");
    if (path) {
        record.SprayContext = ImageData{.Url = *path};
    }
}

void PublishingManager::ReportPublishFailure(const std::string& error) {
    PublishingManagerLog.Error("The trelk cannot be published: {}", error);
    _signalBus.Fire(TrelkSignals::Trelks::TrelkPublishFailedSignal{error});
    engine::Handle<engine::Popup> popup = ViewShellPopups::Show(PopupName::PublishFailurePopup);
    // The cast gives null for an empty handle as well as for a popup of another type. The message
    // is then skipped, but the log line and the signal have already gone out.
    if (auto* generic = dynamic_cast<GenericPopup*>(popup.Get())) {
        generic->SetErrorMessage(error);
    }
}

std::string PublishingManager::PictureFileName(std::string_view prefix,
                                               std::chrono::system_clock::time_point now) {
    // The prefix "context" and a stem "ab12cd34" give "context_ab12cd34_", 17 digits of time and
    // ".jpg", 38 characters in all. The random stem keeps apart two pictures taken in the same
    // millisecond.
    return fmt::format("{}_{}_{}.jpg", prefix, TrelkUtils::RandomFileStem(),
                       TrelkUtils::LocalFileTimeStamp(now));
}

engine::Task<std::optional<std::string>> PublishingManager::SaveJpeg(
    const engine::Texture2D& picture, std::string directory, std::string prefix) {
    // Made outside the try block, so that the handler below can name the file.
    const std::string name = PictureFileName(prefix, std::chrono::system_clock::now());
    try {
        // The pixels are copied here, on the main thread, so the texture may change or go
        // meanwhile.
        engine::Image pixels = picture.GetImage();
        const std::filesystem::path cache = TrelkUtils::TemporaryCachePath();
        // The worker gets its own values and touches neither the texture nor this frame. Pixels
        // and directory are moved because they are not needed again; the name is copied, since the
        // error line may still use it.
        auto write = [pixels = std::move(pixels), cache, directory = std::move(directory), name] {
            const std::vector<std::uint8_t> bytes = engine::EncodeJpeg(pixels);
            return TrelkUtils::SaveImageLocally(cache, directory, name, bytes);
        };
        // Named, not a temporary of the co_await: GCC 12 would destroy an owning lambda twice.
        engine::Task<std::filesystem::path> writing = engine::RunOnWorker(std::move(write));
        const std::filesystem::path path = co_await std::move(writing);
        co_return path.string();
    } catch (const std::exception& error) {
        // The record keeps its earlier picture entry, as for a missing picture.
        PublishingManagerLog.Error("{} cannot save locally: {}", name, error.what());
    }
    // Reached only after a caught error. The empty result tells the caller to leave the record's
    // entry alone.
    co_return std::nullopt;
}

}  // namespace trelk
