/*
 * Plays a video by decoding on a background thread and showing the frames from the component's
 * Update. Prepare turns the source into a local file, fetching a remote address first, and Open
 * starts a Worker that fills a short queue. Update polls that worker for an error, then for the
 * first frame; after that Advance moves the clock, takes the frames that are due and hands them to
 * Show. The two threads share the queue and the worker's status under a mutex, plus two atomics
 * for the clock. Listeners may stop or replace the video, so _worker is tested again after events
 * raised in mid-update.
 */
#include "platform/video/VideoPlayer.h"

#include "engine/async/Forget.h"
#include "engine/async/Task.h"
#include "engine/base/Time.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Handle.h"
#include "platform/video/VideoError.h"
#include "platform/video/VideoSourceCache.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

namespace {

// Frames decoded ahead of the one shown.
constexpr std::size_t FramesAhead = 3;

std::string LocalFile(const std::string& url) {
    constexpr std::string_view Scheme = "file://";
    if (url.rfind(Scheme, 0) == 0) {
        return url.substr(Scheme.size());
    }
    return url;
}

// Not owned. It is read when a fetch starts, so players created before it was set still find it.
VideoSourceCache* g_defaultCache = nullptr;

}  // namespace

void VideoPlayer::SetDefaultSourceCache(VideoSourceCache* cache) {
    g_defaultCache = cache;
}

// Opens the file and decodes frames ahead on its own thread; the main thread takes them.
class VideoPlayer::Worker {
public:
    // The thread gets its own copies of the path and limits, so later changes in the player do not
    // reach a running decode.
    Worker(std::string file, VideoDecoderLimits limits)
        : _thread([this, file = std::move(file), limits] { Run(file, limits); }) {}

    ~Worker() {
        {
            std::lock_guard lock(_mutex);
            // Set under the mutex so that the worker cannot test its wait condition, miss the
            // notification and then sleep for good. The flag is only looked at between frames, so
            // the join may have to wait out an OpenFile or ReadFrame call.
            _stop = true;
        }
        _wake.notify_all();
        _thread.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // The decoder's error, once it has given up.
    [[nodiscard]] std::optional<std::string> Error() {
        std::lock_guard lock(_mutex);
        return _error;
    }
    // The stream's description, once the first frame is ready.
    [[nodiscard]] std::optional<VideoInfo> FirstFrameReady() {
        std::lock_guard lock(_mutex);
        // A stream that finished without giving a frame also counts as ready, as no frame will
        // follow.
        if (!_info || (_frames.empty() && !_finished)) {
            return std::nullopt;
        }
        return _info;
    }
    // The time of the next frame, if it is decoded.
    [[nodiscard]] std::optional<double> NextTime() {
        // Only the main thread removes frames, so the frame seen here is still the front one when
        // Take follows.
        std::lock_guard lock(_mutex);
        if (_frames.empty()) {
            return std::nullopt;
        }
        return _frames.front().Time;
    }
    // Moves the next frame into `frame` (its old pixels go back for reuse).
    bool Take(VideoFrame& frame) {
        {
            std::lock_guard lock(_mutex);
            if (_frames.empty()) {
                return false;
            }
            if (!frame.Pixels.Empty()) {
                _spares.push_back(std::move(frame.Pixels));
            }
            frame = std::move(_frames.front());
            _frames.pop_front();
        }
        _wake.notify_all();
        return true;
    }
    // The playback position, so that the worker passes over frames already too late to show
    // (when `skipLate`); the first and the last frame are always kept.
    void SetClock(double time, bool skipLate) {
        // The worker reads these without the mutex. If it sees a slightly older clock, it merely
        // converts a frame that Advance then drops.
        _clock.store(time);
        _skipLate.store(skipLate);
    }

    // Every frame has been taken and the stream has ended.
    [[nodiscard]] bool Drained() {
        std::lock_guard lock(_mutex);
        return _finished && _frames.empty() && !_error;
    }

private:
    // Thread body: publishes the stream's description, then decodes until stopped, finished or
    // failed. The handlers turn exceptions into _error because one leaving a thread's function
    // would end the program.
    void Run(const std::string& file, const VideoDecoderLimits& limits) {
        try {
            auto decoder = VideoDecoder::OpenFile(file, limits);
            const VideoInfo info = decoder->Info();
            {
                std::lock_guard lock(_mutex);
                _info = info;
            }
            const double frameDuration = info.FrameRate > 0 ? 1.0 / info.FrameRate : 1.0 / 30.0;
            // A frame is late once its whole display time has passed: at 25 frames per second the
            // frame at 1.00 is kept until the clock is past 1.04. With an unknown frame count,
            // last is -1 and matches no index.
            const std::function<bool(double, std::int64_t)> wanted =
                [this, frameDuration, last = info.FrameCount - 1](double time, std::int64_t index) {
                    return !_skipLate.load() || index == 0 || index == last ||
                           time + frameDuration >= _clock.load();
                };
            while (true) {
                VideoFrame frame;
                {
                    std::unique_lock lock(_mutex);
                    _wake.wait(lock, [this] { return _stop || _frames.size() < FramesAhead; });
                    if (_stop) {
                        return;
                    }
                    if (!_spares.empty()) {
                        frame.Pixels = std::move(_spares.back());
                        _spares.pop_back();
                    }
                }
                // Decoding runs without the lock, so the main thread's polls do not wait for it.
                const bool more = decoder->ReadFrame(frame, wanted);
                std::lock_guard lock(_mutex);
                if (!more) {
                    _finished = true;
                    return;
                }
                _frames.push_back(std::move(frame));
            }
        } catch (const VideoError& error) {
            std::lock_guard lock(_mutex);
            _error = error.what();
        } catch (const std::exception& error) {
            std::lock_guard lock(_mutex);
            _error = "cannot play " + file + ": " + error.what();
        }
    }

    // Guards _stop, _info, _frames, _spares, _finished and _error.
    std::mutex _mutex;
    std::condition_variable _wake;
    std::atomic<double> _clock{0.0};
    std::atomic<bool> _skipLate{false};
    bool _stop = false;
    std::optional<VideoInfo> _info;
    std::deque<VideoFrame> _frames;
    std::vector<engine::Image> _spares;
    bool _finished = false;
    std::optional<std::string> _error;
    std::thread _thread;  // last: starts once the members above exist
};

// Constructor and destructor are defined here because unique_ptr needs the complete Worker, which
// the header only declares.
VideoPlayer::VideoPlayer() = default;

VideoPlayer::~VideoPlayer() {
    CloseWorker();
}

void VideoPlayer::SetUrl(std::string url) {
    Stop();
    _source = VideoSource::Url;
    _url = std::move(url);
    _clip.reset();
}

void VideoPlayer::SetClip(std::shared_ptr<engine::VideoClip> clip) {
    Stop();
    // A null clip becomes None, so Prepare can use _clip without a check in its Clip case.
    _source = clip ? VideoSource::Clip : VideoSource::None;
    _clip = std::move(clip);
    _url.clear();
}

void VideoPlayer::SetTargetTexture(std::shared_ptr<engine::RenderTexture> target) {
    _target = std::move(target);
}

void VideoPlayer::SetTargetRenderer(engine::Renderer* renderer) {
    _targetRenderer = renderer;
    // Show sets the material only when it makes a new texture, so a renderer attached later gets
    // the current one here.
    if (renderer != nullptr && _texture) {
        renderer->GetMaterial()->SetMainTexture(_texture);
    }
}

engine::Connection VideoPlayer::AddPreparedListener(std::function<void()> onPrepared) {
    if (!onPrepared) {
        return {};
    }
    // The event has already fired for this source, so the listener is called at once, before the
    // connection is returned; the subscription covers later preparations.
    if (_prepared) {
        onPrepared();
    }
    return _preparedEvent.Subscribe(std::move(onPrepared));
}

// Does nothing while preparing or prepared, but can be called again after a failure. A missing
// source or cache fails before this returns, which Play detects through _failed.
void VideoPlayer::Prepare() {
    if (_preparing || _prepared) {
        return;
    }
    _failed = false;
    _ended = false;
    _preparing = true;
    switch (_source) {
        case VideoSource::None:
            Fail("the video player has no source");
            return;
        case VideoSource::Clip:
            Open(_clip->Path().string());
            return;
        case VideoSource::Url:
            if (VideoSourceCache::IsRemote(_url)) {
                StartFetch();
            } else {
                Open(LocalFile(_url));
            }
            return;
    }
}

namespace {

// Parameters are held by value because the coroutine outlives the call; the cache is a reference
// and must outlive the fetch. The player may be gone by the end, hence the handle and the shared
// counter. The callback is there because Open and Fail are private.
engine::Task<void> FetchThenOpen(engine::Handle<VideoPlayer> self, VideoSourceCache& cache,
                                 std::string url, std::shared_ptr<int> generation, int expected,
                                 std::function<void(VideoPlayer&, const std::string&, bool)> done) {
    std::string result;
    bool ok = true;
    try {
        result = (co_await cache.Fetch(std::move(url))).string();
    } catch (const VideoError& error) {
        result = error.what();
        ok = false;
    }
    // A newer source or a Stop since: this fetch is of no use any more.
    VideoPlayer* player = self.Get();
    // A fetch started at generation 4 is dropped if Stop has since raised the counter to 5.
    if (player != nullptr && *generation == expected) {
        done(*player, result, ok);
    }
}

}  // namespace

void VideoPlayer::StartFetch() {
    VideoSourceCache* cache = _cache != nullptr ? _cache : g_defaultCache;
    if (cache == nullptr) {
        Fail("cannot fetch the video " + AddressForMessages(_url) +
             ": the player has no download cache");
        return;
    }
    engine::Forget(
        FetchThenOpen(engine::Handle<VideoPlayer>(this), *cache, _url, _generation, *_generation,
                      [](VideoPlayer& player, const std::string& result, bool ok) {
                          if (ok) {
                              player.Open(result);
                          } else {
                              player.Fail(result);
                          }
                      }),
        "VideoPlayer");
}

// Returns at once; a file that cannot be opened shows up through Worker::Error in a later Update.
// The path is remembered so that Restart needs no second fetch.
void VideoPlayer::Open(const std::string& file) {
    _openedFile = file;
    _worker = std::make_unique<Worker>(file, _limits);
}

void VideoPlayer::Play() {
    if (_ended) {
        Restart();
        // Restart leaves _started alone, so a loop does not raise Started again; a replay clears
        // it here and does.
        _started = false;
        _framesShown = 0;
        _playing = true;
        _paused = false;
        return;
    }
    if (!_prepared && !_preparing) {
        Prepare();
        if (_failed) {
            return;
        }
    }
    // While still preparing this only records the wish; Update begins advancing once the first
    // frame is ready.
    _playing = true;
    _paused = false;
}

void VideoPlayer::Pause() {
    if (_playing) {
        _paused = true;
    }
}

void VideoPlayer::Stop() {
    // Makes any fetch still under way useless, so it cannot open its file later.
    ++*_generation;
    CloseWorker();
    _preparing = false;
    _prepared = false;
    _playing = false;
    _paused = false;
    _started = false;
    _ended = false;
    _time = 0.0;
    _frameTime = -1.0;
    _frameIndex = -1;
    _framesShown = 0;
}

void VideoPlayer::Fail(const std::string& message) {
    // The worker and flags are settled before the event, so a listener may set a new source or
    // call Play from inside it.
    CloseWorker();
    _failed = true;
    _preparing = false;
    _prepared = false;
    _playing = false;
    _paused = false;
    _errorEvent.Raise(message);
}

// The decoder only reads forward, so starting over means opening the file again. _prepared stays
// set, so Prepared does not fire a second time.
void VideoPlayer::Restart() {
    CloseWorker();
    _ended = false;
    _time = 0.0;
    _frameTime = -1.0;
    _frameIndex = -1;
    Open(_openedFile);
}

void VideoPlayer::CloseWorker() {
    _worker.reset();
}

void VideoPlayer::Update() {
    if (!_awakePlayDone) {
        _awakePlayDone = true;
        if (_playOnAwake && !_playing) {
            Play();
        }
    }
    if (!_worker) {
        return;
    }
    // Checked before any frame is taken, so frames still queued are dropped on an error. The
    // message is a copy and survives Fail closing the worker.
    if (auto error = _worker->Error()) {
        Fail(*error);
        return;
    }
    if (!_prepared) {
        const std::optional<VideoInfo> info = _worker->FirstFrameReady();
        if (!info) {
            return;
        }
        _info = *info;
        // Set before the event, so a listener that calls Play does not prepare again, and playback
        // can start in this same Update.
        _prepared = true;
        _preparing = false;
        _preparedEvent.Raise();
        if (!_worker) {
            return;  // a listener stopped or replaced the video
        }
    }
    if (_playing && !_paused) {
        Advance();
    }
}

void VideoPlayer::Advance() {
    const double frameDuration = _info.FrameRate > 0 ? 1.0 / _info.FrameRate : 1.0 / 30.0;
    const bool clockRunning = _started || !_waitForFirstFrame;
    if (clockRunning) {
        _time += engine::Time::DeltaTime();
    }
    _worker->SetClock(_time, _skipOnDrop);
    VideoFrame& frame = _current;
    bool shown = false;
    if (!_started) {
        // The first frame shows as soon as it is there, whatever the clock says.
        if (_worker->NextTime() && _worker->Take(frame)) {
            if (!clockRunning) {
                // The clock starts from the frame's own time, which need not be 0.
                _time = frame.Time;
            }
            Show(frame);
            shown = true;
        }
    } else if (_skipOnDrop) {
        // The newest frame whose time has come; older ones are dropped.
        while (true) {
            const std::optional<double> next = _worker->NextTime();
            // The small tolerance absorbs rounding in the summed frame times. With frames at 0.04,
            // 0.08 and 0.12 queued and the clock at 0.13, all three are taken and only the last is
            // shown.
            if (!next || *next > _time + 1e-9) {
                break;
            }
            _worker->Take(frame);
            shown = true;
        }
        if (shown) {
            Show(frame);
        }
    } else {
        const std::optional<double> next = _worker->NextTime();
        if (next && *next <= _time + 1e-9) {
            _worker->Take(frame);
            Show(frame);
            shown = true;
            // Every frame is shown: a clock ahead of the video waits for it.
            _time = std::min(_time, _frameTime + frameDuration);
        } else if (!next) {
            // Nothing is decoded yet, so the clock waits at the end of the shown frame. That is
            // still far enough to pass the end test below.
            _time = std::min(_time, _frameTime + frameDuration);
        }
    }
    if (shown && !_started) {
        _started = true;
        _startedEvent.Raise();
        if (!_worker) {
            return;
        }
    }
    // The last frame keeps its full display time: at 25 frames per second one at 9.96 ends when
    // the clock reaches 10.00.
    if (_started && _worker->Drained() && _time + 1e-9 >= _frameTime + frameDuration) {
        _loopPointEvent.Raise();
        if (!_worker || !_playing) {
            return;  // a listener stopped or replaced the video
        }
        // Read after the event, so a listener can still switch looping on or off for this round.
        if (_looping) {
            Restart();
        } else {
            _playing = false;
            _ended = true;
            CloseWorker();
        }
    }
}

void VideoPlayer::Show(VideoFrame& frame) {
    const int width = frame.Pixels.Width();
    const int height = frame.Pixels.Height();
    // The texture is kept while the size stays the same, so the material needs setting only when a
    // new one is made.
    if (!_texture || _texture->Width() != width || _texture->Height() != height) {
        _texture =
            std::make_shared<engine::Texture2D>(width, height, engine::TextureFormat::RGBA32);
        _texture->SetWrapMode(engine::TextureWrapMode::Clamp);
        if (engine::Renderer* renderer = _targetRenderer.Get()) {
            renderer->GetMaterial()->SetMainTexture(_texture);
        }
    }
    _texture->SetPixelData(frame.Pixels.Pixels());
    _texture->Apply(false);
    if (_target) {
        (void)engine::Graphics::Blit(_texture, _target.get());
    }
    // Advance measures the frame's end, and the end of the video, from this time.
    _frameTime = frame.Time;
    _frameIndex = frame.Index;
    ++_framesShown;
}

void VideoPlayer::OnDestroy() {
    // The counter outlives the player through its shared pointer, so a fetch that completes later
    // sees the change.
    ++*_generation;
    CloseWorker();
}

}  // namespace platform
