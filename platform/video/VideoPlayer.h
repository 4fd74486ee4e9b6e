#pragma once
// The video player component on FFmpeg (IVideoPlayer.h has the contract): plays a file, an
// http(s) address or a clip of the asset catalogue into a texture, keeping time with game time.
//
//   player.SetUrl("https://host/video.mp4");   // or a path, "file://" + path, or SetClip(clip)
//   player.SetTargetTexture(renderTexture);    // optional: each frame is also drawn there
//   _onPrepared = player.Prepared().Subscribe(...);        // and Started, LoopPointReached,
//   ErrorReceived player.Play();                             // prepares first when needed
//
// Frame protocol (main thread, in the component's Update):
// - Prepare() opens the source on the player's worker: an http(s) address is first fetched into
//   the VideoSourceCache (SetSourceCache) and played from the local copy. Decoding runs on the
//   worker, a few frames ahead, never on the main thread; the main thread only uploads the frame
//   it shows into Texture() and draws it into TargetTexture().
// - Prepared fires once the first frame is decoded (IsPrepared() from then on); a source that
//   is not a playable video (missing, not MP4/H.264, truncated, over the decoder's limits, a
//   failed download) fires ErrorReceived with a message instead, and nothing plays.
// - Playing, the playback clock advances by Time::DeltaTime each frame; with WaitForFirstFrame
//   it starts only once the first frame is ready. Started fires when the first frame is shown.
//   With SkipOnDrop, frames whose time has passed are skipped to keep up with the clock (the
//   worker does not even convert them); without it, every frame is shown and the clock waits
//   for the decoder.
// - At the end LoopPointReached fires; a looping player goes on from the start, another stops
//   on its last frame, and Play() then starts over from the beginning.
// - A decoding error while playing fires ErrorReceived and stops the player.
// Stop() ends playback and frees the decoder (the last frame stays in Texture()).

#include "engine/assets/Assets.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/ui/UiEvent.h"
#include "platform/video/IVideoPlayer.h"
#include "platform/video/VideoDecoder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Renderer;
class RenderTexture;
class Texture2D;
}  // namespace engine

namespace platform {

class VideoSourceCache;

enum class VideoSource { None, Url, Clip };

class VideoPlayer final : public engine::Component, public IVideoPlayer {
public:
    VideoPlayer();
    ~VideoPlayer() override;

    // Sources. Setting one stops what plays.
    void SetUrl(std::string url) override;
    void SetClip(std::shared_ptr<engine::VideoClip> clip) override;
    [[nodiscard]] VideoSource Source() const { return _source; }
    [[nodiscard]] const std::string& Url() const { return _url; }
    [[nodiscard]] const std::shared_ptr<engine::VideoClip>& Clip() const { return _clip; }

    // Needed for http(s) addresses; must outlive the player's downloads. Null: the default
    // cache, and without one such an address raises ErrorReceived.
    void SetSourceCache(VideoSourceCache* cache) { _cache = cache; }
    // The cache of players that were given none (those made from templates); the entry point
    // that owns the cache sets it, and clears it before the cache goes.
    static void SetDefaultSourceCache(VideoSourceCache* cache);
    void SetDecoderLimits(const VideoDecoderLimits& limits) { _limits = limits; }

    // Playback settings, read on every frame.
    void SetWaitForFirstFrame(bool wait) override { _waitForFirstFrame = wait; }
    void SetSkipOnDrop(bool skip) override { _skipOnDrop = skip; }
    void SetLooping(bool looping) override { _looping = looping; }
    // Start playing when the component first updates.
    void SetPlayOnAwake(bool play) { _playOnAwake = play; }
    [[nodiscard]] bool WaitForFirstFrame() const { return _waitForFirstFrame; }
    [[nodiscard]] bool SkipOnDrop() const { return _skipOnDrop; }
    [[nodiscard]] bool IsLooping() const { return _looping; }
    [[nodiscard]] bool PlayOnAwake() const { return _playOnAwake; }

    // Where each shown frame is drawn (stretched over the whole target); null for none.
    void SetTargetTexture(std::shared_ptr<engine::RenderTexture> target) override;
    // A renderer whose material shows the frames as its "_MainTex" (a video surface in a
    // template); null for none.
    void SetTargetRenderer(engine::Renderer* renderer);
    [[nodiscard]] const std::shared_ptr<engine::RenderTexture>& TargetTexture() const {
        return _target;
    }
    // The frame shown now, in the video's own size; null before the first frame.
    [[nodiscard]] const std::shared_ptr<engine::Texture2D>& Texture() const { return _texture; }

    void Prepare() override;
    void Play() override;
    void Pause() override;
    void Stop() override;

    [[nodiscard]] bool IsPrepared() const override { return _prepared; }
    [[nodiscard]] bool IsPlaying() const override { return _playing; }
    [[nodiscard]] bool IsPaused() const { return _paused; }
    // Playback position in seconds.
    [[nodiscard]] double Time() const { return _time; }
    // From the prepared source; 0 before.
    [[nodiscard]] int Width() const { return _info.Width; }
    [[nodiscard]] int Height() const { return _info.Height; }
    [[nodiscard]] double Length() const { return _info.DurationSeconds; }
    [[nodiscard]] const VideoInfo& Info() const { return _info; }
    // Index of the frame shown by this playback (-1 before its first: after Stop, and when a
    // loop or a replay starts over); frames shown since the player was stopped, or started over
    // by Play after the end.
    [[nodiscard]] std::int64_t Frame() const { return _frameIndex; }
    [[nodiscard]] std::int64_t FramesShown() const { return _framesShown; }

    [[nodiscard]] engine::EventView<>& Prepared() override { return _preparedEvent; }
    [[nodiscard]] engine::EventView<>& Started() override { return _startedEvent; }
    [[nodiscard]] engine::EventView<>& LoopPointReached() override { return _loopPointEvent; }
    // The message names the source and the cause.
    [[nodiscard]] engine::EventView<const std::string&>& ErrorReceived() override {
        return _errorEvent;
    }

    [[nodiscard]] engine::Connection AddPreparedListener(std::function<void()> onPrepared) override;

protected:
    void Update() override;
    void OnDestroy() override;

private:
    class Worker;

    void Open(const std::string& file);
    void StartFetch();
    void Fail(const std::string& message);
    void Restart();
    void Show(VideoFrame& frame);
    void Advance();
    void CloseWorker();

    VideoSource _source = VideoSource::None;
    std::string _url;
    std::shared_ptr<engine::VideoClip> _clip;
    VideoSourceCache* _cache = nullptr;
    VideoDecoderLimits _limits;
    std::shared_ptr<engine::RenderTexture> _target;
    std::shared_ptr<engine::Texture2D> _texture;

    std::unique_ptr<Worker> _worker;
    std::string _openedFile;  // the local file being decoded
    // Raised when a fetch started by an earlier Prepare completes after a new source was set.
    std::shared_ptr<int> _generation = std::make_shared<int>(0);
    engine::Handle<engine::Renderer> _targetRenderer;
    bool _waitForFirstFrame = true;
    bool _skipOnDrop = true;
    bool _looping = false;
    bool _playOnAwake = false;
    bool _preparing = false;
    bool _prepared = false;
    bool _playing = false;
    bool _paused = false;
    bool _started = false;  // Started fired for this playback
    bool _ended = false;    // stopped on the last frame
    bool _failed = false;
    bool _awakePlayDone = false;
    double _time = 0.0;
    double _frameTime = -1.0;  // time of the frame shown
    std::int64_t _frameIndex = -1;
    std::int64_t _framesShown = 0;
    VideoInfo _info;
    VideoFrame _current;  // the frame shown; its pixel buffer goes back to the worker for reuse

    engine::UiEvent<> _preparedEvent;
    engine::UiEvent<> _startedEvent;
    engine::UiEvent<> _loopPointEvent;
    engine::UiEvent<const std::string&> _errorEvent;
};

}  // namespace platform
