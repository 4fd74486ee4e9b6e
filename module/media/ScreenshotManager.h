#pragma once
// The app's photo service. On RequestScreenshotCaptureSignal it reads the whole screen at the end
// of that frame (after everything, the interface included, has been drawn), keeps it as the last
// capture (texture and sprite; the previous one is destroyed) and fires
// ScreenshotCaptureCompleteSignal. It stamps the watermark on copies, saves PNGs into the gallery
// album and hands them to the share sheet, and reads the plain camera picture for the publishing
// flow.
//
// An app-wide service; main thread. Saved and shared pictures are always copies: the last
// capture is never changed. The PNG encoding and the file writes run off the main thread while
// frames keep coming; the textures are touched on the main thread only. The gallery and the share
// sheet may be missing (a build without them): saving and sharing then report false with an
// error line. The manager owns the last capture; the textures it returns are the caller's.

#include "engine/assets/AssetCatalog.h"
#include "engine/async/Task.h"
#include "engine/base/Connection.h"
#include "engine/di/Lifecycle.h"
#include "engine/di/SignalBus.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "module/core/Settings.h"
#include "module/core/TrelkSignals.h"
#include "platform/device/IGalleryService.h"
#include "platform/device/IShareSheet.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace trelk {

class ScreenshotManager final : public engine::IInitializable, public engine::IDisposable {
public:
    // The share sheet's file name.
    static constexpr std::string_view SharedImageFileName = "Image.png";

    // `catalog` gives the watermark picture (settings' WatermarkTexture); the catalogue, gallery
    // and share sheet may be null, and must outlive the manager otherwise.
    ScreenshotManager(engine::SignalBus& signalBus, const ScreenshotManagerSettings& settings,
                      engine::AssetCatalog* catalog, platform::IGalleryService* gallery,
                      platform::IShareSheet* shareSheet);
    ~ScreenshotManager() override;

    // Subscribes to the capture request. The watermark picture is loaded from the first capture
    // request (or save, share, WatermarkReady) on, so a run that takes no photo never loads it.
    void Initialize() override;
    // Unsubscribes, destroys the last capture and gives the watermark back.
    void Dispose() override;

    // The last capture at screen size; null before the first. Valid until the next capture
    // starts (it is then destroyed).
    [[nodiscard]] const std::shared_ptr<engine::Texture2D>& LastCapturedScreenshot() const {
        return _lastCapturedScreenshot;
    }
    [[nodiscard]] const std::shared_ptr<engine::Sprite>& LastCapturedScreenshotSprite() const {
        return _lastCapturedScreenshotSprite;
    }

    // Completes once the watermark picture has loaded (or failed to); starts the load when needed.
    // Await it before WatermarkScreenshot where the stamp must not be missing.
    [[nodiscard]] engine::Task<void> WatermarkReady();

    // A watermarked copy of `screenshot` (readable), the caller's. Without a watermark picture
    // (none set, not loaded yet, failed) or on a capture too small to hold it, the copy is
    // returned unstamped with a warning.
    [[nodiscard]] std::shared_ptr<engine::Texture2D> WatermarkScreenshot(
        const engine::Texture2D& screenshot);

    // Saves a PNG named by the local time in ticks into the settings' album. False when the
    // storage permission is refused (without an error line), when the gallery reports a failure
    // or there is none. Waits for the watermark picture first when it stamps.
    [[nodiscard]] engine::Task<bool> SaveImageToDeviceAsync(
        std::shared_ptr<engine::Texture2D> image, bool applyWatermark);
    // Writes the picture as "Image.png" in the temporary cache and opens the share sheet with it;
    // true only when the sheet reports it shared.
    [[nodiscard]] engine::Task<bool> ShareImageAsync(std::shared_ptr<engine::Texture2D> image,
                                                     bool applyWatermark);
    // At the end of the frame: the camera-background material drawn over a screen-sized target and
    // read back as an RGB24 texture with mipmaps (the caller's), a few frames later: the read-back
    // waits behind a fence, never holding the main thread. Readable; it is uploaded when first
    // drawn. Null with an error line when it cannot be drawn or read back.
    [[nodiscard]] engine::Task<std::shared_ptr<engine::Texture2D>> GetRawCameraImage(
        std::shared_ptr<engine::Material> cameraBackgroundMaterial);

    // The local date and time as ticks: 100-nanosecond intervals since 1 January of year 1.
    [[nodiscard]] static std::int64_t LocalTicks(std::chrono::system_clock::time_point time);

private:
    void OnRequestScreenshotCapture();
    engine::Task<void> CaptureAsync();
    void DestroyLastCapture();
    void StartWatermarkLoad();
    // On the main thread: the copy to write (watermarked when asked, the watermark waited for),
    // ours to destroy once written; null with an error line for a picture without pixels or a
    // device without `target`.
    engine::Task<std::shared_ptr<engine::Texture2D>> PrepareToWrite(
        std::shared_ptr<engine::Texture2D> image, bool applyWatermark, std::string_view action,
        bool hasTarget, std::string_view target);
    // The copy to encode (watermarked when asked), ours to destroy once written.
    std::shared_ptr<engine::Texture2D> PictureToWrite(
        const std::shared_ptr<engine::Texture2D>& image, bool applyWatermark);
    // A file name never given before in this process, even for two saves in one tick.
    std::string NextFileName();

    engine::SignalBus& _signalBus;
    engine::Connection _onCaptureRequest;
    ScreenshotManagerSettings _settings;
    engine::AssetCatalog* _catalog;
    platform::IGalleryService* _gallery;
    platform::IShareSheet* _shareSheet;
    std::optional<engine::AssetOperation<std::shared_ptr<engine::Texture2D>>> _watermark;
    std::shared_ptr<engine::Texture2D> _lastCapturedScreenshot;
    std::shared_ptr<engine::Sprite> _lastCapturedScreenshotSprite;
    std::int64_t _lastTicks = 0;
    // Set by Dispose; routines still running then end without touching the manager's state.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace trelk
