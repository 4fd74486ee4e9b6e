#pragma once
// The view shown while the trelk's cloud anchor is being resolved: the place's picture as a hint
// (the plain camera picture stored at publishing, downloaded once the view has finished showing,
// cut to cover its frame), a phone picture asking the user to move the phone (fading in each time
// the view is enabled), and a button that plays the trelk's video, whose explanation fades in
// after a while.
//
// A view component; its parts are scene data given with SetElements, its collaborators come from
// the scene's context. The downloaded picture is held by the view until the next one replaces it.
// Main thread.

#include "engine/async/Task.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Handle.h"
#include "engine/base/Connection.h"
#include "module/ui/BaseUIView.h"

#include <memory>

namespace engine {
class AspectRatioFitter;
class Button;
class CanvasGroup;
class RawImage;
class Texture2D;
}  // namespace engine

namespace trelk {

struct TrelkData;
class ArAnalyticsManager;
class IPictureDownloader;
class TrelkDataManager;
class VideoPlayerManager;

class DiscoveryScanningView final : public BaseUIView, public engine::IInjectable {
public:
    // The hint picture's aspect ratio (width / height) is kept within these.
    static constexpr float MinHintAspectRatio = 0.001f;
    static constexpr float MaxHintAspectRatio = 1000.0f;
    // Seconds.
    static constexpr float InfoFadeDelay = 8.0f;
    static constexpr float InfoFadeDuration = 0.5f;
    static constexpr float PhoneFadeDelay = 0.5f;
    static constexpr float PhoneFadeDuration = 1.5f;

    DiscoveryScanningView();

    // Scene data, before the view is first enabled; any may be null. The hint image's object
    // carries the aspect ratio fitter (added when missing). Connects the button to
    // OnPlayVideoHintClicked.
    void SetElements(engine::RawImage* hintImage, engine::CanvasGroup* phoneScanningImage,
                     engine::Button* playVideoHintButton,
                     engine::CanvasGroup* videoHintButtonInfoContainer);
    // TrelkDataManager (required); the video view, the analytics and a picture downloader when
    // bound (without one, the app-wide REST client's picture download).
    void Inject(engine::Resolver& resolver) override;

    // Starts DownloadAndDisplayHintImage for the active record without waiting.
    void DownloadHintImage();
    [[nodiscard]] engine::Task<void> DownloadAndDisplayHintImage(const TrelkData* record);
    void OnPlayVideoHintClicked();
    void AnimatePhoneScanningIn();

    // Width over height of a picture, within the hint's limits.
    [[nodiscard]] static float HintAspectRatio(int width, int height);

    [[nodiscard]] engine::RawImage* HintImage() const { return _hintImage.Get(); }
    [[nodiscard]] engine::AspectRatioFitter* HintFitter() const { return _hintFitter.Get(); }

protected:
    void Start() override;
    void OnEnable() override;

private:
    engine::Handle<engine::RawImage> _hintImage;
    engine::Handle<engine::AspectRatioFitter> _hintFitter;
    engine::Handle<engine::CanvasGroup> _phoneScanningImage;
    engine::Handle<engine::Button> _playVideoHintButton;
    engine::Handle<engine::CanvasGroup> _videoHintButtonInfoContainer;
    TrelkDataManager* _trelkDataManager = nullptr;
    VideoPlayerManager* _videoPlayerManager = nullptr;
    ArAnalyticsManager* _arAnalyticsManager = nullptr;
    IPictureDownloader* _pictures = nullptr;
    std::shared_ptr<engine::Texture2D> _hintTexture;
    engine::Connection _showFinishedListener;
    engine::Connection _playListener;
};

}  // namespace trelk
