/*
 * Takes screenshots on request and writes copies of them, watermarked if asked, to the gallery or
 * the share sheet. A capture signal starts the watermark load and CaptureAsync, which replaces the
 * last capture and fires the completion signal. Saving and sharing both go through PrepareToWrite
 * for a private copy, encode it in OnWorker and hand the result to the platform service.
 * Coroutines that need the manager after a wait keep a copy of the shared _alive flag, which
 * Dispose and the destructor clear. GetRawCameraImage stands apart: it draws the camera background
 * alone and reads it back.
 */
#include "module/media/ScreenshotManager.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/Screen.h"
#include "engine/base/log.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Graphics.h"
#include "engine/render/Readback.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/ScreenCapture.h"
#include "module/content/ContentUtils.h"
#include "module/core/TrelkUtils.h"
#include "module/media/Watermark.h"

#include <ctime>
#include <exception>

namespace trelk {

namespace {

const engine::Logger ScreenshotManagerLog("ScreenshotManager");

using Capture = TrelkSignals::Screenshot::RequestScreenshotCaptureSignal;
using CaptureComplete = TrelkSignals::Screenshot::ScreenshotCaptureCompleteSignal;

// Ticks of 1970-01-01T00:00:00.
constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;

// The share sheet's copy lives in its own folder of the temporary cache.
constexpr std::string_view ShareFolder = "Share";

}  // namespace

ScreenshotManager::ScreenshotManager(engine::SignalBus& signalBus,
                                     const ScreenshotManagerSettings& settings,
                                     engine::AssetCatalog* catalog,
                                     platform::IGalleryService* gallery,
                                     platform::IShareSheet* shareSheet)
    : _signalBus(signalBus),
      _settings(settings),
      _catalog(catalog),
      _gallery(gallery),
      _shareSheet(shareSheet) {
}

// Coroutines still waiting hold their own reference to the flag, so they can read it after the
// manager is gone.
ScreenshotManager::~ScreenshotManager() {
    *_alive = false;
}

void ScreenshotManager::Initialize() {
    _onCaptureRequest =
        _signalBus.Subscribe<Capture>(this, &ScreenshotManager::OnRequestScreenshotCapture);
}

void ScreenshotManager::StartWatermarkLoad() {
    // Does nothing once a load has been started, whether it is pending, done or failed, until
    // Dispose resets it. Without a catalog or a texture name there is no load, and copies go out
    // unstamped.
    if (!_watermark && _catalog != nullptr && !_settings.WatermarkTexture.empty()) {
        _watermark = _catalog->LoadAsset<engine::Texture2D>(_settings.WatermarkTexture);
    }
}

void ScreenshotManager::Dispose() {
    _signalBus.Unsubscribe<Capture>(this, &ScreenshotManager::OnRequestScreenshotCapture);
    *_alive = false;
    DestroyLastCapture();
    if (_watermark && _catalog != nullptr) {
        _catalog->Release(*_watermark);
    }
    _watermark.reset();
}

void ScreenshotManager::OnRequestScreenshotCapture() {
    // The photo is usually saved or shared next: its watermark loads meanwhile.
    StartWatermarkLoad();
    engine::Forget(CaptureAsync(), "ScreenshotManager");
}

engine::Task<void> ScreenshotManager::CaptureAsync() {
    const std::shared_ptr<bool> alive = _alive;
    // The screen can only be read once the frame has been drawn. The manager may be disposed of
    // during this wait, hence the check before any member is touched.
    co_await engine::EndOfFrame();
    if (!*alive) {
        co_return;
    }
    DestroyLastCapture();
    _lastCapturedScreenshot = engine::ScreenCapture::CaptureScreenshotAsTexture();
    if (_lastCapturedScreenshot) {
        _lastCapturedScreenshotSprite = ToSprite(_lastCapturedScreenshot);
    }
    // Fired even when the capture gave no texture, so listeners waiting for it are released; they
    // then find no last screenshot.
    _signalBus.Fire(CaptureComplete{});
}

void ScreenshotManager::DestroyLastCapture() {
    // The sprite goes first: it keeps the texture alive, and views showing it drop it.
    _lastCapturedScreenshotSprite.reset();
    if (_lastCapturedScreenshot) {
        _lastCapturedScreenshot->Destroy();
        _lastCapturedScreenshot.reset();
    }
}

std::shared_ptr<engine::Texture2D> ScreenshotManager::WatermarkScreenshot(
    const engine::Texture2D& screenshot) {
    // A copy of the pixels, so the stamp never reaches the capture itself, which may be shown or
    // saved again.
    engine::Image stamped = screenshot.GetImage();
    // Null covers three cases: no load was started, it is still running, or it failed. None of
    // them stops the save; the copy is just written without the stamp.
    const std::shared_ptr<engine::Texture2D> watermark =
        _watermark && _watermark->Succeeded() ? _watermark->Result() : nullptr;
    if (!watermark || !watermark->IsReadable()) {
        ScreenshotManagerLog.Warning("No watermark picture{}; the copy is not stamped",
                                     _watermark && !_watermark->IsDone() ? " yet" : "");
    } else {
        // The placement is worked out from the sizes alone, so a capture that is too small is
        // found before any pixels are scaled.
        const WatermarkPlacement placement = PlaceWatermark(
            stamped.Width(), stamped.Height(), watermark->Width(), watermark->Height());
        if (!placement.fits) {
            ScreenshotManagerLog.Warning(
                "A {} x {} capture has no room for the watermark and its margins; the copy "
                "is not stamped",
                stamped.Width(), stamped.Height());
        } else {
            ScreenshotManagerLog.Info("Scaling watermark");
            const engine::Image scaled = ScaleWatermark(watermark->GetImage(), placement);
            ScreenshotManagerLog.Info("Scaling watermark complete");
            ScreenshotManagerLog.Info("Applying watermark");
            CompositeWatermark(stamped, scaled, placement);
            ScreenshotManagerLog.Info("Applying watermark complete");
        }
    }
    // Reached on each path, stamped or not: the caller gets a new texture that it has to destroy.
    auto copy = engine::Texture2D::FromImage(std::move(stamped));
    copy->SetName(screenshot.Name() + " (watermarked)");
    return copy;
}

engine::Task<void> ScreenshotManager::WatermarkReady() {
    StartWatermarkLoad();
    if (_watermark && !_watermark->IsDone()) {
        // Waits on a copy of the operation, because Dispose may reset _watermark in the meantime.
        // No member is used after the wait.
        const engine::AssetOperation<std::shared_ptr<engine::Texture2D>> loading = *_watermark;
        co_await loading;
    }
}

std::shared_ptr<engine::Texture2D> ScreenshotManager::PictureToWrite(
    const std::shared_ptr<engine::Texture2D>& image, bool applyWatermark) {
    if (applyWatermark) {
        return WatermarkScreenshot(*image);
    }
    // A copy all the same: the encoder reads it on a worker while the caller's texture may be
    // destroyed on the main thread (the next capture destroys the last one).
    return engine::Texture2D::FromImage(image->GetImage());
}

// Counts in units of 100 ns, hence the division by 100, and shifts UTC to local time by the zone's
// offset in seconds times 10,000,000. One second after the Unix epoch in a zone one hour ahead
// gives 621355968000000000 + 10000000 + 36000000000 = 621356004010000000.
std::int64_t ScreenshotManager::LocalTicks(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    const std::int64_t ticksSinceEpoch =
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count() / 100;
    return UnixEpochTicks + ticksSinceEpoch + std::int64_t{local.tm_gmtoff} * 10'000'000;
}

std::string ScreenshotManager::NextFileName() {
    // Names from this manager strictly increase, even for two saves in the same tick or after the
    // clock was set back: with 500 as the last value and a clock at 480, the next one is 501.
    _lastTicks = std::max(LocalTicks(std::chrono::system_clock::now()), _lastTicks + 1);
    return std::to_string(_lastTicks) + ".png";
}

// Gives the copy to write, or null when there is nothing to write or nowhere to put it. `action`
// and `target` are views that must stay valid across the waits; the callers pass literals.
engine::Task<std::shared_ptr<engine::Texture2D>> ScreenshotManager::PrepareToWrite(
    std::shared_ptr<engine::Texture2D> image, bool applyWatermark, std::string_view action,
    bool hasTarget, std::string_view target) {
    const std::shared_ptr<bool> alive = _alive;
    // Callers may be on another thread, while textures and the manager's state belong to the main
    // one.
    co_await engine::SwitchToMainThread();
    if (!image || !image->IsReadable()) {
        ScreenshotManagerLog.Error("Cannot {} a picture that is missing or has no readable pixels",
                                   action);
        co_return nullptr;
    }
    if (!hasTarget) {
        ScreenshotManagerLog.Error("Cannot {} the picture: this device has no {}", action, target);
        co_return nullptr;
    }
    // Comes after the checks, so a request that cannot succeed does not wait for the watermark.
    if (applyWatermark) {
        co_await WatermarkReady();
        if (!*alive) {
            co_return nullptr;
        }
    }
    co_return PictureToWrite(image, applyWatermark);
}

namespace {

// Runs `job` on the picture's pixels on a worker, then destroys the picture (the copy is ours
// alone until then, so the worker may read it meanwhile). Nullopt with an error line when the job
// throws.
template <typename R, typename Job>
engine::Task<std::optional<R>> OnWorker(std::shared_ptr<engine::Texture2D> picture, Job job,
                                        std::string what) {
    // Stays valid while the job runs, because this coroutine holds `picture` and destroys it only
    // after the wait.
    const engine::Image* pixels = &picture->GetImage();
    auto run = [pixels, job = std::move(job)] { return job(*pixels); };
    engine::Task<R> running = engine::RunOnWorker(std::move(run));
    std::optional<R> result;
    try {
        result = co_await std::move(running);
    } catch (const engine::OperationCanceledException&) {
        picture->Destroy();
        throw;
    } catch (const std::exception& failure) {
        ScreenshotManagerLog.Error("Could not {}: {}", what, failure.what());
    }
    picture->Destroy();
    co_return result;
}

}  // namespace

engine::Task<bool> ScreenshotManager::SaveImageToDeviceAsync(
    std::shared_ptr<engine::Texture2D> image, bool applyWatermark) {
    const std::shared_ptr<bool> alive = _alive;
    engine::Task<std::shared_ptr<engine::Texture2D>> preparing =
        PrepareToWrite(std::move(image), applyWatermark, "save", _gallery != nullptr, "gallery");
    std::shared_ptr<engine::Texture2D> picture = co_await std::move(preparing);
    if (!picture) {
        co_return false;
    }
    const std::string fileName = NextFileName();
    // Captures nothing, so the worker never touches the manager.
    auto encode = [](const engine::Image& pixels) { return engine::EncodePng(pixels); };
    engine::Task<std::optional<std::vector<std::uint8_t>>> encoding =
        OnWorker<std::vector<std::uint8_t>>(std::move(picture), encode, "encode the picture");
    std::optional<std::vector<std::uint8_t>> bytes = co_await std::move(encoding);
    // No bytes means that encoding failed and was logged. The flag is checked before _gallery and
    // _settings are used.
    if (!bytes || !*alive) {
        co_return false;
    }
    platform::GallerySave save =
        _gallery->SaveImage(std::move(*bytes), _settings.SavedImagesFolderName, fileName);
    // The permission is known as soon as the call returns, so a refusal ends here without waiting
    // for a result.
    if (save.Permission != platform::PermissionStatus::Granted) {
        co_return false;
    }
    const platform::GallerySaveResult result = co_await std::move(save.Result);
    if (!result.Success) {
        ScreenshotManagerLog.Error("The gallery could not save {}: {}", fileName, result.Error);
    }
    co_return result.Success;
}

engine::Task<bool> ScreenshotManager::ShareImageAsync(std::shared_ptr<engine::Texture2D> image,
                                                      bool applyWatermark) {
    const std::shared_ptr<bool> alive = _alive;
    engine::Task<std::shared_ptr<engine::Texture2D>> preparing = PrepareToWrite(
        std::move(image), applyWatermark, "share", _shareSheet != nullptr, "share sheet");
    std::shared_ptr<engine::Texture2D> picture = co_await std::move(preparing);
    if (!picture) {
        co_return false;
    }
    const std::filesystem::path cache = TrelkUtils::TemporaryCachePath();
    // The cache path is looked up beforehand and captured by value, which keeps the manager out of
    // the worker's job.
    auto write = [cache](const engine::Image& pixels) {
        return TrelkUtils::SaveImageLocally(cache, std::string(ShareFolder),
                                            std::string(SharedImageFileName),
                                            engine::EncodePng(pixels));
    };
    engine::Task<std::optional<std::filesystem::path>> writing =
        OnWorker<std::filesystem::path>(std::move(picture), write, "write the picture to share");
    const std::optional<std::filesystem::path> file = co_await std::move(writing);
    // As when saving: a failed write has been logged, and _shareSheet may only be used while the
    // manager lives.
    if (!file || !*alive) {
        co_return false;
    }
    engine::Task<platform::ShareResult> sharing = _shareSheet->Share({*file, {}, {}});
    const platform::ShareResult result = co_await std::move(sharing);
    // Only a completed share counts; any other result gives false without an error line.
    co_return result == platform::ShareResult::Shared;
}

engine::Task<std::shared_ptr<engine::Texture2D>> ScreenshotManager::GetRawCameraImage(
    std::shared_ptr<engine::Material> cameraBackgroundMaterial) {
    co_await engine::EndOfFrame();
    // Read once and used again for the texture below: the screen may change size during the
    // readback, and the pixels must match the target they came from.
    const int width = engine::Screen::Width();
    const int height = engine::Screen::Height();
    const std::shared_ptr<engine::RenderTexture> target =
        engine::RenderTexture::GetTemporary(width, height, 24);
    // A missing material and a failed draw end the same way, and the temporary target goes back to
    // the pool first.
    if (!cameraBackgroundMaterial ||
        !engine::Graphics::Blit(nullptr, target.get(), cameraBackgroundMaterial.get())) {
        ScreenshotManagerLog.Error(
            "Could not draw the camera background for the plain camera picture");
        engine::RenderTexture::ReleaseTemporary(target);
        co_return nullptr;
    }
    // Read back behind a fence: frames keep coming while the GPU finishes the picture, where a
    // synchronous read would hold the main thread until it has. The request copies the target
    // at once, so the target goes back to the pool now.
    std::shared_ptr<const engine::AsyncGPUReadbackRequest> request;
    // Caught here so that the target is released below even when the request throws; `request`
    // then stays null.
    try {
        request = engine::AsyncGPUReadback::Request(target.get(), {}, engine::PixelFormat::RGB8);
    } catch (const std::exception& error) {
        ScreenshotManagerLog.Error("Could not read the plain camera picture back: {}",
                                   error.what());
    }
    engine::RenderTexture::ReleaseTemporary(target);
    if (!request) {
        co_return nullptr;
    }
    // The plain pointer is enough for the condition, as `request` keeps the object alive until
    // this coroutine ends.
    const engine::AsyncGPUReadbackRequest* pending = request.get();
    auto readBack = [pending] { return pending->Done(); };
    co_await engine::WaitUntil(readBack);
    // Done also holds for a readback that failed, so the error is checked before the data is
    // taken.
    if (request->HasError()) {
        ScreenshotManagerLog.Error("Could not read the plain camera picture back");
        co_return nullptr;
    }
    // RGB24 matches the RGB8 readback, three bytes a pixel: 1080 x 1920 makes 6,220,800 bytes.
    auto picture =
        std::make_shared<engine::Texture2D>(width, height, engine::TextureFormat::RGB24, true);
    picture->SetName("Raw camera image");
    picture->SetPixels(request->GetData());
    // Not applied here: the texture goes to the GPU, mipmaps and all, when it is first drawn.
    // The publishing flow only encodes its pixels, and the upload would hold the main thread.
    co_return picture;
}

}  // namespace trelk
