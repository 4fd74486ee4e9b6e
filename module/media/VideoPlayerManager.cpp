/*
 * Runs one video at a time through a player that reports back by events. A PlayVideo form hands
 * the source to the player, Prepare sets the spinner and buttons and sends the show event, and the
 * end of the show transition calls Play; the player's Started event then puts the render texture
 * on screen. The flags _sourceIsUrl, _playbackStarted and _showingThumbnail decide which picture
 * the raw image holds. Thumbnail downloads and clip loads finish later on their own, so each
 * carries the generation number it was started under and drops its result when the number has
 * moved on.
 */
#include "module/media/VideoPlayerManager.h"

#include "engine/assets/AssetCache.h"
#include "engine/assets/Assets.h"
#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/FlowGraphController.h"
#include "engine/ui/RawImage.h"
#include "module/content/IPictureDownloader.h"
#include "module/core/TrelkConstants.h"
#include "module/networking/ContentDownloadUtils.h"
#include "module/ui/ViewShellPopups.h"
#include "platform/video/IVideoPlayer.h"

namespace trelk {

namespace {

const engine::Logger VideoPlayerManagerLog("VideoPlayerManager");

void SetActive(const engine::Handle<engine::GameObject>& object, bool active) {
    if (engine::GameObject* target = object.Get()) {
        target->SetActive(active);
    }
}

void SetActive(const engine::Handle<engine::Button>& button, bool active) {
    if (engine::Button* target = button.Get()) {
        target->GetGameObject().SetActive(active);
    }
}

// The injected downloader goes first; without one the static download stands in. Both are started
// on the main thread.
engine::Task<std::shared_ptr<engine::Texture2D>> Download(IPictureDownloader* pictures,
                                                          std::string url) {
    co_await engine::SwitchToMainThread();
    if (pictures != nullptr) {
        co_return co_await pictures->DownloadImage(std::move(url));
    }
    co_return co_await ContentDownloadUtils::DownloadImage(std::move(url));
}

}  // namespace

// Listening from creation: the view's object starts hidden, and Awake waits for it to show.
VideoPlayerManager::VideoPlayerManager() {
    // These subscriptions and the event one below belong to the view, not to its parts:
    // SetElements leaves them alone and OnDestroy releases them.
    _showFinishedListener = View().onShowFinished.Subscribe([this] { OnPlayVideoButtonClicked(); });
    _hideStartedListener = View().onHideStarted.Subscribe([this] { OnHideStarted(); });
    // The view answers "ShowVideoPlayer" itself, from whatever state the scene's graph is in:
    // the video is an overlay, not a step of the flow.
    _eventListener =
        engine::FlowGraphController::EventSent().Subscribe([this](const std::string& name) {
            if (name != ToString(ViewGraphEvent::ShowVideoPlayer)) {
                return;
            }
            if (View().State() == engine::ViewState::Visible) {
                // Already on screen: no show will finish, so the new video starts now.
                OnPlayVideoButtonClicked();
            } else {
                View().Show();
            }
        });
}

// May be called again: the old parts' listeners are dropped first, so a replaced player or button
// no longer reaches this view.
void VideoPlayerManager::SetElements(
    platform::IVideoPlayer* videoPlayer, engine::RawImage* videoPlayerRenderer,
    std::shared_ptr<engine::RenderTexture> videoPlayerRenderTexture,
    engine::GameObject* loadingSpinner, engine::Button* playVideoButton,
    engine::Button* skipVideoButton) {
    Disconnect();
    _videoPlayer = videoPlayer;
    _videoPlayerRenderer = videoPlayerRenderer;
    _videoPlayerRenderTexture = std::move(videoPlayerRenderTexture);
    _loadingSpinner = loadingSpinner;
    _playVideoButton = playVideoButton;
    _skipVideoButton = skipVideoButton;
    // The player's events are heard from now until the view goes.
    if (videoPlayer != nullptr) {
        videoPlayer->SetTargetTexture(_videoPlayerRenderTexture);
        _startedListener = videoPlayer->Started().Subscribe([this] { OnPlaybackStarted(); });
        _loopListener = videoPlayer->LoopPointReached().Subscribe([this] { OnLoopPointReached(); });
        _errorListener = videoPlayer->ErrorReceived().Subscribe(
            [this](const std::string& message) { OnError(message); });
    }
    if (playVideoButton != nullptr) {
        _replayListener =
            playVideoButton->onClick.Subscribe([this] { OnPlayVideoButtonClicked(); });
    }
    if (skipVideoButton != nullptr) {
        _skipListener = skipVideoButton->onClick.Subscribe([this] { View().Hide(); });
    }
}

// Either may be missing from the context. Without the cache a clip by reference ends in
// NothingToPlay; without the downloader thumbnails take the fallback in Download.
void VideoPlayerManager::Inject(engine::Resolver& resolver) {
    SetCollaborators(resolver.TryResolve<engine::AssetCache>(),
                     resolver.TryResolve<IPictureDownloader>());
}

void VideoPlayerManager::SetCollaborators(engine::AssetCache* assets,
                                          IPictureDownloader* pictures) {
    _assets = assets;
    _pictures = pictures;
}

void VideoPlayerManager::Disconnect() {
    _startedListener.Release();
    _loopListener.Release();
    _errorListener.Release();
    _replayListener.Release();
    _skipListener.Release();
}

// Raising the generation makes loads still running drop their result; they share the counter, so
// it outlives the view.
void VideoPlayerManager::OnDestroy() {
    Disconnect();
    _eventListener.Release();
    _showFinishedListener.Release();
    _hideStartedListener.Release();
    ++*_generation;
}

// The event goes last: a view already visible answers it by calling Play, so the source, spinner
// and buttons must be in place by then. Without a player the event is still sent, after an error
// line.
void VideoPlayerManager::Prepare(bool showSkipButton) {
    if (platform::IVideoPlayer* player = _videoPlayer.Get()) {
        player->Prepare();
    } else {
        VideoPlayerManagerLog.Error("Error playing video: the view has no video player");
    }
    SetActive(_loadingSpinner, true);
    SetActive(_skipVideoButton, showSkipButton);
    SetActive(_playVideoButton, false);
    (void)SendViewGraphEvent(ViewGraphEvent::ShowVideoPlayer);
}

// The generation is raised before anything else so that a thumbnail of the previous video can no
// longer land on this one.
void VideoPlayerManager::PlayVideo(const std::string& url, bool showSkipButton) {
    ++*_generation;
    _sourceIsUrl = true;
    _playbackStarted = false;
    _showingThumbnail = false;
    // An empty renderer under the spinner until the first frame (or a thumbnail) arrives.
    if (_videoPlayerRenderTexture) {
        (void)engine::Graphics::ClearRenderTarget(_videoPlayerRenderTexture.get(), false, true,
                                                  engine::Color(0, 0, 0, 1));
    }
    ShowRenderTexture();
    if (platform::IVideoPlayer* player = _videoPlayer.Get()) {
        player->SetUrl(url);
        player->SetWaitForFirstFrame(true);
        player->SetSkipOnDrop(true);
    }
    Prepare(showSkipButton);
}

// Both refusals return before the generation is raised, so a video already on screen and its
// pending loads carry on undisturbed.
void VideoPlayerManager::PlayVideo(const TrelkData* record, bool showSkipButton) {
    if (record == nullptr) {
        VideoPlayerManagerLog.Error("Cannot play video back, SprayData is null");
        (void)ViewShellPopups::Show(PopupName::VideoPlaybackErrorPopup);
        return;
    }
    // The order of the tests matters: each one makes the next dereference valid.
    if (!record->Video || !record->Video->VideoUrl || record->Video->VideoUrl->empty()) {
        VideoPlayerManagerLog.Error("Cannot play video back, the trelk has no video");
        (void)ViewShellPopups::Show(PopupName::VideoPlaybackErrorPopup);
        return;
    }
    // Must come before the download: it raises the generation, say from 4 to 5, and the thumbnail
    // is then started under 5. Hiding the view makes it 6, and a picture arriving after that is
    // dropped.
    PlayVideo(*record->Video->VideoUrl, showSkipButton);
    const NullableString& thumbnail = record->Video->ThumbnailUrl;
    if (thumbnail && !thumbnail->empty()) {
        engine::Forget(DownloadThumbnail(engine::Handle<VideoPlayerManager>(this), _pictures,
                                         *thumbnail, _generation, *_generation),
                       "VideoPlayerManager");
    }
}

// Static, with a handle and copies instead of a plain this pointer, because the view may be
// destroyed while the download is awaited.
engine::Task<void> VideoPlayerManager::DownloadThumbnail(engine::Handle<VideoPlayerManager> self,
                                                         IPictureDownloader* pictures,
                                                         std::string url,
                                                         std::shared_ptr<int> generation,
                                                         int expected) {
    std::shared_ptr<engine::Texture2D> texture = co_await Download(pictures, std::move(url));
    VideoPlayerManager* view = self.Get();
    if (view == nullptr || *generation != expected || !texture) {
        co_return;  // a newer video, a closed view, or a picture that did not come
    }
    view->ShowThumbnail(std::move(texture));
}

void VideoPlayerManager::ShowThumbnail(std::shared_ptr<engine::Texture2D> thumbnail) {
    if (_playbackStarted) {
        return;  // the video is on screen: the picture would cover it
    }
    // The flag is set only when a renderer took the picture; it keeps OnPlayVideoButtonClicked
    // from replacing it with a render texture that has no frame yet.
    if (engine::RawImage* renderer = _videoPlayerRenderer.Get()) {
        renderer->SetTexture(std::move(thumbnail));
        _showingThumbnail = true;
    }
}

void VideoPlayerManager::ShowRenderTexture() {
    if (engine::RawImage* renderer = _videoPlayerRenderer.Get()) {
        renderer->SetTexture(_videoPlayerRenderTexture);
    }
    _showingThumbnail = false;
}

// Also the last step of a load by reference. Raising the generation shuts out an older video's
// thumbnail, and none is requested for a clip, so the render texture set here stays and a replay
// needs no swap.
void VideoPlayerManager::PlayVideo(std::shared_ptr<engine::VideoClip> clip, bool showSkipButton) {
    ++*_generation;
    _sourceIsUrl = false;
    _playbackStarted = false;
    ShowRenderTexture();
    if (platform::IVideoPlayer* player = _videoPlayer.Get()) {
        player->SetClip(std::move(clip));
        player->SetWaitForFirstFrame(true);
        player->SetSkipOnDrop(false);
    }
    Prepare(showSkipButton);
}

// The reference is remembered for OnHideStarted to unload. The view is not shown yet: the load
// runs under the new generation, and PlayVideo with the loaded clip raises it once more and sends
// the show event.
void VideoPlayerManager::PlayVideo(const AssetReference& clipReference, bool showSkipButton) {
    ++*_generation;
    _cachedVideoAssetRef = clipReference;
    SetActive(_loadingSpinner, true);
    if (_assets == nullptr) {
        VideoPlayerManagerLog.Error("Error playing video: no asset cache to load {} from",
                                    clipReference.Key);
        NothingToPlay();
        return;
    }
    engine::Forget(LoadClipThenPlay(engine::Handle<VideoPlayerManager>(this), *_assets,
                                    clipReference.Key, showSkipButton, _generation, *_generation),
                   "VideoPlayerManager");
}

engine::Task<void> VideoPlayerManager::LoadClipThenPlay(engine::Handle<VideoPlayerManager> self,
                                                        engine::AssetCache& assets, std::string key,
                                                        bool showSkipButton,
                                                        std::shared_ptr<int> generation,
                                                        int expected) {
    auto load = assets.GetOrLoad<engine::VideoClip>(key);
    co_await load;
    VideoPlayerManager* view = self.Get();
    // Checked before the load's outcome, so a clip that was given up fails silently: no error
    // line, and no HiddenEvent to push the graph on under a newer video.
    if (view == nullptr || *generation != expected) {
        co_return;
    }
    if (!load.Succeeded()) {
        VideoPlayerManagerLog.Error("Error playing video: {}", load.Error());
        view->NothingToPlay();
        co_return;
    }
    view->PlayVideo(load.Result(), showSkipButton);
}

void VideoPlayerManager::OnPlayVideoButtonClicked() {
    VideoPlayerManagerLog.Info("OnPlayVideoButtonClicked");
    // A thumbnail stays until the first frame replaces it.
    if (_sourceIsUrl && !_showingThumbnail) {
        ShowRenderTexture();
    }
    SetActive(_playVideoButton, false);
    if (platform::IVideoPlayer* player = _videoPlayer.Get()) {
        player->Play();
    }
}

// Once set, the flag lasts until the next address or clip is handed over, so a late thumbnail
// stays out during replays too.
void VideoPlayerManager::OnPlaybackStarted() {
    VideoPlayerManagerLog.Info("OnPlaybackStarted");
    _playbackStarted = true;
    ShowRenderTexture();
    SetActive(_loadingSpinner, false);
}

void VideoPlayerManager::OnLoopPointReached() {
    SetActive(_playVideoButton, true);
}

void VideoPlayerManager::OnError(const std::string& message) {
    VideoPlayerManagerLog.Error("Error playing video: " + message);
}

void VideoPlayerManager::NothingToPlay() {
    // The view never showed; a graph waiting for the clip to be over must not wait for ever.
    (void)engine::FlowGraphController::Broadcast(std::string(HiddenEvent));
}

// The generation goes up first, so a load finishing during the hide transition cannot bring the
// view back.
void VideoPlayerManager::OnHideStarted() {
    ++*_generation;
    // The scene's graph decides what follows a clip (the sweep follows the tutorial before it).
    (void)engine::FlowGraphController::Broadcast(std::string(HiddenEvent));
    // Stopped before the unload below, so the player is not still running a clip whose asset is
    // being given up.
    if (platform::IVideoPlayer* player = _videoPlayer.Get()) {
        player->Stop();
    }
    if (!_cachedVideoAssetRef.Key.empty()) {
        if (_assets != nullptr) {
            (void)_assets->Unload(_cachedVideoAssetRef.Key);
        }
        // Cleared so that the next hide does not unload the same key again.
        _cachedVideoAssetRef = {};
    }
}

// Only the texture's own resources are released; the object stays with the manager and serves the
// next video.
void VideoPlayerManager::OnDisable() {
    if (_videoPlayerRenderTexture) {
        _videoPlayerRenderTexture->Release();
    }
}

}  // namespace trelk
