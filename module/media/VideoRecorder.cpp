/*
 * Feeds frames from a camera or a material into a video encoder, then closes the file and passes
 * it on. Both starts build the encoder and clock through SetUpEncoder and then attach one input
 * that holds on to both, so inputs have to go before the encoder and the clock. The stop is a
 * coroutine that detaches the input, waits for the file, announces it and optionally plays and
 * saves it. The flags _recording and _finishing decide whether a start is accepted, and _alive
 * tells a suspended stop whether the recorder still exists.
 */
#include "module/media/VideoRecorder.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/di/SignalBus.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "module/core/TrelkSignals.h"
#include "module/media/ScreenshotManager.h"
#include "platform/device/IGalleryService.h"
#include "platform/video/CameraInput.h"
#include "platform/video/IMoviePlayer.h"
#include "platform/video/MaterialTextureRenderInput.h"
#include "platform/video/RealtimeClock.h"

#include <chrono>
#include <exception>

namespace trelk {

namespace {

const engine::Logger VideoRecorderLog("VideoRecorder");

}  // namespace

VideoRecorder::VideoRecorder(engine::SignalBus& bus, platform::IMediaRecorderFactory* encoders,
                             platform::IGalleryService* gallery,
                             platform::IMoviePlayer* moviePlayer)
    : _bus(bus), _encoders(encoders), _gallery(gallery), _moviePlayer(moviePlayer) {
}

VideoRecorder::~VideoRecorder() {
    Dispose();
}

engine::Camera* VideoRecorder::RecordingCamera() const {
    return _recordingCamera.Get();
}

void VideoRecorder::SetRecordingCamera(engine::Camera* camera) {
    _recordingCamera = camera;
}

bool VideoRecorder::RecordUsingCamera() const {
    return _recordingCamera.IsValid();
}

// Disposal is final: _alive is never set back to true, so a stop resumed after it returns at its
// next check. Calling this again, as the destructor does after an explicit call, finds empty
// pointers and changes nothing.
void VideoRecorder::Dispose() {
    *_alive = false;
    // The inputs were built on references to the encoder and the clock, so they are released while
    // both still exist.
    DisposeInputs();
    _encoder.reset();
    _clock.reset();
    _recording = false;
    _finishing = false;
}

std::string VideoRecorder::GalleryFileName() {
    return std::to_string(ScreenshotManager::LocalTicks(std::chrono::system_clock::now()));
}

// Builds the encoder and clock that both kinds of start share. On false _recording stays unset, so
// the caller just returns and the recorder can be started again.
bool VideoRecorder::SetUpEncoder() {
    if (!IsIdle()) {
        VideoRecorderLog.Warning("A recording is already running; the start is ignored");
        return false;
    }
    platform::MediaRecorderSettings settings;
    settings.Width = _settings.videoWidth;
    settings.Height = _settings.videoHeight;
    settings.FrameRate = FrameRate;
    settings.AudioSampleRate = 0;
    settings.AudioChannelCount = 0;
    settings.Bitrate = Bitrate;
    settings.KeyframeInterval = KeyframeIntervalSeconds;
    if (_encoders == nullptr) {
        VideoRecorderLog.Error("Cannot start recording: this build has no video encoder");
        return false;
    }
    try {
        _encoder = _encoders->CreateRecorder(settings);
    } catch (const std::exception& error) {
        VideoRecorderLog.Error("Cannot start recording: {}", error.what());
        return false;
    }
    // Holds the start time for now; the stop subtracts it to get the length. It is set only after
    // the encoder exists, so a start refused above keeps the previous length.
    _shootingTime = static_cast<float>(engine::Time::GetTime());
    _clock = std::make_unique<platform::RealtimeClock>();
    return true;
}

void VideoRecorder::StartRecording(engine::Camera* camera) {
    if (camera == nullptr) {
        VideoRecorderLog.Error("You need to pass through a camera to start recording");
        return;
    }
    // SetUpEncoder checks this too, but the test has to come before the assignment below, or a
    // refused start would replace the camera of the running recording.
    if (!IsIdle()) {
        VideoRecorderLog.Warning("A recording is already running; the start is ignored");
        return;
    }
    _recordingCamera = camera;
    if (!SetUpEncoder()) {
        return;
    }
    VideoRecorderLog.Info("VideoRecording StartRecording using camera");
    try {
        _cameraInput = std::make_unique<platform::CameraInput>(
            *_encoder, *_clock, std::vector<engine::Camera*>{camera});
    } catch (const std::exception& error) {
        VideoRecorderLog.Error("Cannot start recording: {}", error.what());
        // The encoder has no input and will never get a frame, so it is dropped. The clock may
        // stay, as the next start replaces it.
        _encoder.reset();
        return;
    }
    // Set last, so that every failed step above leaves the recorder idle.
    _recording = true;
}

void VideoRecorder::StartRecording(std::shared_ptr<engine::Material> material) {
    if (!material) {
        VideoRecorderLog.Error("You need to pass through a material to start recording");
        return;
    }
    if (!IsIdle()) {
        VideoRecorderLog.Warning("A recording is already running; the start is ignored");
        return;
    }
    // Shared ownership keeps the material alive while its input draws it. It stays held after the
    // stop, until the next material recording replaces it.
    _captureMaterial = std::move(material);
    if (!SetUpEncoder()) {
        return;
    }
    VideoRecorderLog.Info("VideoRecording StartRecording using material");
    VideoRecorderLog.Info("StartRecordingWithMaterialTexture");
    try {
        _materialInput = std::make_unique<platform::MaterialTextureRenderInput>(*_encoder, *_clock,
                                                                                _captureMaterial);
    } catch (const std::exception& error) {
        VideoRecorderLog.Error("Cannot start recording: {}", error.what());
        _encoder.reset();
        return;
    }
    _recording = true;
}

// Safe to call with no input running, since each pointer is tested and then cleared. The encoder
// and the clock must still exist here.
void VideoRecorder::DisposeInputs() {
    // Whichever input runs is stopped, whatever RecordingCamera says now: a camera set after
    // a material recording started must not leave the material input recording.
    if (_cameraInput) {
        _cameraInput->Dispose();
        _cameraInput.reset();
    }
    if (_materialInput) {
        _materialInput->Stop();
        _materialInput->Dispose();
        _materialInput.reset();
    }
}

void VideoRecorder::StopRecording(bool saveToCameraRoll, bool playRecordedVideo) {
    try {
        // The catch below covers only what is thrown while the stop is being launched. Encoder
        // failures are caught inside the coroutine, which logs them itself.
        engine::Forget(StopRecordingAsync(saveToCameraRoll, playRecordedVideo), "VideoRecorder");
    } catch (const std::exception& error) {
        VideoRecorderLog.Error("Cannot stop recording: {}", error.what());
    }
}

engine::Task<VideoRecordingResult> VideoRecorder::StopRecordingAsync(bool saveToCameraRoll,
                                                                     bool playRecordedVideo) {
    VideoRecorderLog.Info("VideoRecording StopRecording");
    VideoRecordingResult result;
    if (!_recording) {
        result.Error = "no recording is running";
        co_return result;
    }
    _saveVideoToCameraRoll = saveToCameraRoll;
    _playbackRecordedVideo = playRecordedVideo;
    // A copy in the coroutine's own frame: after a suspension the recorder may be destroyed, and
    // reading the member _alive would then touch freed memory.
    const std::shared_ptr<bool> alive = _alive;

    co_await engine::SwitchToMainThread();
    // Both flags change with no suspension between them, so IsIdle never turns true halfway and no
    // start can slip in before the file is finished.
    _recording = false;
    _finishing = true;
    // Turns the start time into a length: started at 12.5 and stopped at 20.0 gives 7.5 seconds.
    _shootingTime = static_cast<float>(engine::Time::GetTime()) - _shootingTime;
    DisposeInputs();

    co_await engine::EndOfFrame();
    // A disposal during the wait has already released the encoder, so there is nothing left to
    // finish.
    if (!*alive) {
        co_return result;
    }
    // The encoder moves into the coroutine, so a disposal while the file is being written resets
    // an empty member and not the encoder at work.
    std::unique_ptr<platform::IMediaRecorder> encoder = std::move(_encoder);
    try {
        engine::Task<std::string> finish = encoder->FinishWriting();
        result.Path = co_await std::move(finish);
    } catch (const std::exception& error) {
        result.Error = error.what();
    }
    encoder.reset();
    // After a disposal the result goes back with Recorded false, even if Path was already filled
    // in.
    if (!*alive) {
        co_return result;
    }
    _clock.reset();
    if (!result.Error.empty()) {
        _finishing = false;
        VideoRecorderLog.Error("Recording failed: {}", result.Error);
        co_return result;
    }
    result.Recorded = true;
    _videoRecordedPath = result.Path;
    // Cleared before the signal fires, so a listener finds the recorder idle and may start the
    // next recording from its handler.
    _finishing = false;
    _bus.Fire(TrelkSignals::VideoCapture::VideoCaptureFinishedSignal{result.Path});

    if (_playbackRecordedVideo) {
        if (_moviePlayer != nullptr) {
            _moviePlayer->PlayFullScreen("file://" + result.Path);
        } else {
            VideoRecorderLog.Error(
                "Cannot play the recorded video: this build has no movie player");
        }
    }
    if (_saveVideoToCameraRoll) {
        if (_gallery == nullptr) {
            // From here on Error can be set while Recorded is true: the file exists and only the
            // save failed, so callers need to look at both.
            result.Error = "this build has no gallery";
            VideoRecorderLog.Error("Cannot save the video: {}", result.Error);
            co_return result;
        }
        platform::GallerySave save =
            _gallery->SaveVideo(result.Path, std::string(GalleryAlbum), GalleryFileName());
        // No member is used after this wait, which is why no further check of the alive flag
        // follows it.
        const platform::GallerySaveResult saved = co_await std::move(save.Result);
        result.SavedToGallery = saved.Success;
        if (!saved.Success) {
            result.Error = saved.Error;
            VideoRecorderLog.Error("Cannot save the video into the gallery: {}", saved.Error);
        }
    }
    co_return result;
}

}  // namespace trelk
