/*
 * Runs a scanning screen made of two delayed fades, a hint picture fetched by address, and a
 * button that starts a video. SetElements hands over the widgets and Inject the services; both are
 * checked for null at the point of use. When the base view reports that showing has finished,
 * DownloadHintImage takes the active record and starts a coroutine that puts the texture on the
 * image and the ratio on its fitter. That coroutine may outlast the view, so it tests a handle to
 * the view after each wait before touching members.
 */
#include "module/ar/discovery/DiscoveryScanningView.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/AspectRatioFitter.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RawImage.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/content/IPictureDownloader.h"
#include "module/media/VideoPlayerManager.h"
#include "module/networking/ContentDownloadUtils.h"
#include "module/networking/TrelkDataManager.h"
#include "module/ui/UIUtils.h"

#include <algorithm>
#include <string>

namespace trelk {

namespace {
const engine::Logger DiscoveryScanningViewLog("DiscoveryScanningView");
}

DiscoveryScanningView::DiscoveryScanningView() {
    // Released with the view, so `this` never outlives the listener.
    _showFinishedListener = View().onShowFinished.Subscribe([this] { DownloadHintImage(); });
}

void DiscoveryScanningView::SetElements(engine::RawImage* hintImage,
                                        engine::CanvasGroup* phoneScanningImage,
                                        engine::Button* playVideoHintButton,
                                        engine::CanvasGroup* videoHintButtonInfoContainer) {
    // Released before the new parts are taken, so a repeated call, or one with a null button,
    // leaves no earlier button calling into this view.
    _playListener.Release();
    _hintImage = hintImage;
    _hintFitter = nullptr;
    if (hintImage != nullptr) {
        engine::GameObject& object = hintImage->GetGameObject();
        _hintFitter = object.GetComponent<engine::AspectRatioFitter>();
        // An existing fitter is reused, so calling SetElements again with the same image does not
        // stack a second one on its object.
        if (!_hintFitter) {
            _hintFitter = object.AddComponent<engine::AspectRatioFitter>();
        }
    }
    _phoneScanningImage = phoneScanningImage;
    _playVideoHintButton = playVideoHintButton;
    _videoHintButtonInfoContainer = videoHintButtonInfoContainer;
    if (playVideoHintButton != nullptr) {
        _playListener = playVideoHintButton->onClick.Subscribe([this] { OnPlayVideoHintClicked(); });
    }
}

// The three TryResolve results may stay null, and their users cope: without analytics the tap goes
// unreported, without a video manager the button logs an error, and without a downloader
// ContentDownloadUtils fetches the picture.
void DiscoveryScanningView::Inject(engine::Resolver& resolver) {
    _trelkDataManager = &resolver.Resolve<TrelkDataManager>();
    _videoPlayerManager = resolver.TryResolve<VideoPlayerManager>();
    _arAnalyticsManager = resolver.TryResolve<ArAnalyticsManager>();
    _pictures = resolver.TryResolve<IPictureDownloader>();
}

void DiscoveryScanningView::Start() {
    if (engine::CanvasGroup* info = _videoHintButtonInfoContainer.Get()) {
        // The fade begins only after its delay, so the alpha is zeroed here to keep the container
        // hidden until then. With a delay of 8 s and a duration of 0.5 s it is fully shown about
        // 8.5 s after Start.
        info->SetAlpha(0.0f);
        UIUtils::Fade(*info, this, FadeMode::FadeIn,
                      {.InitialDelay = InfoFadeDelay, .Duration = InfoFadeDuration});
    }
}

void DiscoveryScanningView::OnEnable() {
    AnimatePhoneScanningIn();
}

void DiscoveryScanningView::AnimatePhoneScanningIn() {
    if (engine::CanvasGroup* phone = _phoneScanningImage.Get()) {
        // Zeroed on each enable, since an earlier run leaves the group opaque. The delay of 0.5 s
        // plus the fade of 1.5 s brings it to full strength after about 2 s.
        phone->SetAlpha(0.0f);
        UIUtils::Fade(*phone, this, FadeMode::FadeIn,
                      {.InitialDelay = PhoneFadeDelay, .Duration = PhoneFadeDuration, .Force = true});
    }
}

void DiscoveryScanningView::DownloadHintImage() {
    DiscoveryScanningViewLog.Debug("Downloading the hint image");
    // A missing manager and a missing active record both become a null record, which the coroutine
    // logs before it stops.
    const TrelkData* record = _trelkDataManager != nullptr ? _trelkDataManager->ActiveTrelk() : nullptr;
    engine::Forget(DownloadAndDisplayHintImage(record), "DiscoveryScanningView");
}

float DiscoveryScanningView::HintAspectRatio(int width, int height) {
    // Guards the division and gives a square for sizes that make no sense: 0 by 100 returns 1.0.
    // Otherwise 1920 by 1080 gives about 1.78, and an extreme 1 by 5000 gives 0.0002, which is
    // raised to 0.001.
    if (width <= 0 || height <= 0) {
        return 1.0f;
    }
    return std::clamp(static_cast<float>(width) / static_cast<float>(height), MinHintAspectRatio,
                      MaxHintAspectRatio);
}

engine::Task<void> DiscoveryScanningView::DownloadAndDisplayHintImage(const TrelkData* record) {
    // Made before the first suspension, while `this` is certainly valid. Once the coroutine
    // resumes, the handle is the only way to learn that the view has gone.
    engine::Handle<DiscoveryScanningView> self(this);
    co_await engine::SwitchToMainThread();
    if (!self) {
        co_return;
    }
    if (record == nullptr) {
        DiscoveryScanningViewLog.Error("SprayData is null, cannot download hint image");
        co_return;
    }
    // Copied before the first wait: the record may be replaced meanwhile.
    const std::string id = record->Id.value_or("");
    // A missing context and a missing Url both end as an empty string. That skips both download
    // branches and leaves `picture` null, so such a record finishes with the same error line as a
    // failed download.
    const std::string url =
        record->SprayContext ? record->SprayContext->Url.value_or("") : std::string();
    std::shared_ptr<engine::Texture2D> picture;
    // One co_await per statement: GCC miscompiles co_await inside a conditional expression.
    if (!url.empty() && _pictures != nullptr) {
        picture = co_await _pictures->DownloadImage(url);
    } else if (!url.empty()) {
        picture = co_await ContentDownloadUtils::DownloadImage(url);
    }
    if (!self) {
        co_return;
    }
    if (!picture) {
        DiscoveryScanningViewLog.Error("Could not download hint image for spray: " + id);
        co_return;
    }
    _hintTexture = picture;
    // The widgets are looked up again after the download because they can disappear separately
    // from the view; either one may be missing without stopping the other's update.
    if (engine::RawImage* image = _hintImage.Get()) {
        image->SetTexture(picture);
    }
    if (engine::AspectRatioFitter* fitter = _hintFitter.Get()) {
        // The ratio has to come from this very picture, or covering the frame would stretch it.
        fitter->SetAspectRatio(HintAspectRatio(picture->Width(), picture->Height()));
        fitter->SetMode(engine::AspectMode::EnvelopeParent);
    }
}

void DiscoveryScanningView::OnPlayVideoHintClicked() {
    const TrelkData* record = _trelkDataManager != nullptr ? _trelkDataManager->ActiveTrelk() : nullptr;
    // Reported ahead of the video manager check, so the tap counts even in a scene that cannot
    // play the video. Without a record the id is empty.
    if (_arAnalyticsManager != nullptr) {
        _arAnalyticsManager->DiscoveryVideoHintTapped(record != nullptr ? record->Id.value_or("")
                                                                        : "");
    }
    if (_videoPlayerManager == nullptr) {
        DiscoveryScanningViewLog.Error("The scene has no video view to play the trelk's video in");
        return;
    }
    _videoPlayerManager->PlayVideo(record, true);
}

}  // namespace trelk
