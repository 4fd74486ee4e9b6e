#pragma once
// The full-screen video view: plays a trelk's video (streamed from its address, its thumbnail
// standing in until the first frame), the tutorial clips that come with the app, and clips of the
// asset catalogue. Callers hand it a source with one of the PlayVideo forms; it prepares the
// player, switches the loading spinner on, shows the skip button when asked and sends
// "ShowVideoPlayer", to which it answers by showing itself (whatever state the scene's view graph
// is in: the video is an overlay, not a step of the flow). Playback starts once the view has
// finished showing; the replay button appears at the end; hiding the view stops the player (and
// unloads a clip it loaded by asset reference) and sends the graph event HiddenEvent, on which a
// graph that waits for a clip to be over moves on (also sent when a clip by reference cannot be
// loaded: there is then nothing to wait for); disabling it releases the render texture.
//
// A record without a video entry gets the same error popup as a null record: there is nothing to
// play, and a spinner would otherwise turn for ever. A thumbnail that arrives after the first
// frame is not shown: it would cover the video.
//
// The parts (player, raw image, render texture, spinner, buttons) are scene data given with
// SetElements; the collaborators come from the scene's context (Inject). Main thread.

#include "engine/async/Task.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Handle.h"
#include "engine/ui/UiEvent.h"
#include "module/records/TrelkData.h"
#include "module/ui/BaseUIView.h"
#include "module/ui/ViewGraphInitializer.h"

#include <memory>
#include <string>
#include <string_view>

namespace engine {
class AssetCache;
class Button;
class GameObject;
class RawImage;
class RenderTexture;
class Texture2D;
class VideoClip;
}  // namespace engine

namespace platform {
class IVideoPlayer;
}

namespace trelk {

class IPictureDownloader;

class VideoPlayerManager final : public BaseUIView, public engine::IInjectable {
public:
    // Sent to the flow graphs each time the view starts to hide, and when a clip asked for by
    // reference cannot be loaded (the view then does not show).
    static constexpr std::string_view HiddenEvent = "VideoPlayerHidden";

    VideoPlayerManager();

    // `videoPlayer` (a component of the view's objects) and the rest are the view's scene data;
    // any may be null, the manager then does without.
    void SetElements(platform::IVideoPlayer* videoPlayer, engine::RawImage* videoPlayerRenderer,
                     std::shared_ptr<engine::RenderTexture> videoPlayerRenderTexture,
                     engine::GameObject* loadingSpinner, engine::Button* playVideoButton,
                     engine::Button* skipVideoButton);
    // The asset cache (clips by reference) and a picture downloader for thumbnails (without one,
    // the app-wide REST client's picture download).
    void Inject(engine::Resolver& resolver) override;
    void SetCollaborators(engine::AssetCache* assets, IPictureDownloader* pictures);

    // A video at an address (file path, "file://" or http(s)): waits for the first frame and skips
    // frames on drop.
    void PlayVideo(const std::string& url, bool showSkipButton);
    // The trelk's video entry, with its thumbnail while it loads. Null: the error "Cannot play
    // video back, SprayData is null" and the popup "VideoPlaybackErrorPopup".
    void PlayVideo(const TrelkData* record, bool showSkipButton);
    // A clip that comes with the app: waits for the first frame, shows every frame.
    void PlayVideo(std::shared_ptr<engine::VideoClip> clip, bool showSkipButton);
    // A catalogue clip by reference: loaded (once, through the asset cache), then as a clip.
    void PlayVideo(const AssetReference& clipReference, bool showSkipButton);

    // The replay button's action, and what runs once the view has finished showing.
    void OnPlayVideoButtonClicked();

    [[nodiscard]] platform::IVideoPlayer* VideoPlayer() const { return _videoPlayer.Get(); }
    [[nodiscard]] const AssetReference& CachedVideoAssetRef() const { return _cachedVideoAssetRef; }

protected:
    void OnDisable() override;
    void OnDestroy() override;

private:
    static engine::Task<void> DownloadThumbnail(engine::Handle<VideoPlayerManager> self,
                                                IPictureDownloader* pictures, std::string url,
                                                std::shared_ptr<int> generation, int expected);
    static engine::Task<void> LoadClipThenPlay(engine::Handle<VideoPlayerManager> self,
                                               engine::AssetCache& assets, std::string key,
                                               bool showSkipButton, std::shared_ptr<int> generation,
                                               int expected);
    void Prepare(bool showSkipButton);
    void ShowThumbnail(std::shared_ptr<engine::Texture2D> thumbnail);
    void ShowRenderTexture();
    void OnPlaybackStarted();
    void OnLoopPointReached();
    void OnError(const std::string& message);
    void OnHideStarted();
    void NothingToPlay();
    void Disconnect();

    engine::Handle<platform::IVideoPlayer> _videoPlayer;
    engine::Handle<engine::RawImage> _videoPlayerRenderer;
    std::shared_ptr<engine::RenderTexture> _videoPlayerRenderTexture;
    engine::Handle<engine::GameObject> _loadingSpinner;
    engine::Handle<engine::Button> _playVideoButton;
    engine::Handle<engine::Button> _skipVideoButton;
    engine::AssetCache* _assets = nullptr;
    IPictureDownloader* _pictures = nullptr;
    AssetReference _cachedVideoAssetRef;

    bool _sourceIsUrl = false;
    bool _playbackStarted = false;
    bool _showingThumbnail = false;
    // Raised by every new source, so that a thumbnail or clip load of an older one is dropped.
    std::shared_ptr<int> _generation = std::make_shared<int>(0);
    engine::Connection _startedListener;
    engine::Connection _loopListener;
    engine::Connection _errorListener;
    engine::Connection _replayListener;
    engine::Connection _skipListener;
    engine::Connection _showFinishedListener;
    engine::Connection _hideStartedListener;
    engine::Connection _eventListener;
};

}  // namespace trelk
