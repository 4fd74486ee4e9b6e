#pragma once
// Records MP4 videos for the whole module (an app-wide service): the user's recordings of what a
// camera renders and the photosphere's recording of the camera feed (a material drawn
// full-frame). It drives one encoder at a time, made by the platform's recorder factory at
// VideoRecordingSettings' frame size, 30 frames per second, no audio, 5,909,760 bit/s and a
// keyframe every 3 s, with timestamps from a real-time clock made for each recording.
//
// States: idle -> recording (a start) -> finishing (a stop, asynchronous) -> idle once
// VideoCaptureFinishedSignal has fired. A start is taken only when idle; one asked for while a
// recording runs or finishes is refused with a warning, so a second press never records over the
// first. The stop takes effect at once (no frame is recorded after it), then waits for the end
// of the frame and for the encoder to finish the file, fires VideoCaptureFinishedSignal with its
// path, and, as asked, hands it to the full-screen movie player and saves it into the gallery
// album "Trelk". Encoder and gallery failures end the stop with an error line.
//
// Main thread only. The factory, gallery and movie player must outlive the recorder; each may be
// null (a build without it: recording, saving or playing then logs an error).

#include "engine/async/Task.h"
#include "engine/di/Lifecycle.h"
#include "engine/scene/Handle.h"
#include "module/core/Settings.h"
#include "platform/video/IMediaRecorder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace engine {
class Camera;
class Material;
class SignalBus;
}  // namespace engine

namespace platform {
class CameraInput;
class IClock;
class IGalleryService;
class IMoviePlayer;
class MaterialTextureRenderInput;
}  // namespace platform

namespace trelk {

// What a stop came to, for callers that wait for it (StopRecordingAsync).
struct VideoRecordingResult {
    // False when no recording was running, or the encoder could not finish the file.
    bool Recorded = false;
    std::string Path;
    // Whether the gallery now holds the video (only when saving was asked for).
    bool SavedToGallery = false;
    // Why not, when a step failed.
    std::string Error;
};

class VideoRecorder final : public engine::IDisposable {
public:
    static constexpr int FrameRate = 30;
    static constexpr int Bitrate = 5'909'760;
    static constexpr int KeyframeIntervalSeconds = 3;
    static constexpr std::string_view GalleryAlbum = "Trelk";

    // `encoders` null: a build that cannot record (every start logs an error).
    VideoRecorder(engine::SignalBus& bus, platform::IMediaRecorderFactory* encoders,
                  platform::IGalleryService* gallery = nullptr,
                  platform::IMoviePlayer* moviePlayer = nullptr);
    ~VideoRecorder() override;
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // Drops a running recording (its partial file goes); a stop still on its way ends quietly.
    void Dispose() override;

    // Set by whoever drives the recorder before it starts; the defaults until then.
    [[nodiscard]] const VideoRecordingSettings& Settings() const { return _settings; }
    void SetSettings(const VideoRecordingSettings& settings) { _settings = settings; }
    // The camera to record (null when none, or once destroyed).
    [[nodiscard]] engine::Camera* RecordingCamera() const;
    void SetRecordingCamera(engine::Camera* camera);
    [[nodiscard]] bool RecordUsingCamera() const;
    [[nodiscard]] float MaxRecordingTime() const { return _settings.maxRecordingTime; }
    // Seconds: the game time at the start while recording; the recording's length after a stop.
    [[nodiscard]] float ShootingTime() const { return _shootingTime; }
    // The last finished MP4; empty before the first.
    [[nodiscard]] const std::string& VideoRecordedPath() const { return _videoRecordedPath; }
    [[nodiscard]] bool IsRecording() const { return _recording; }
    [[nodiscard]] bool IsFinishing() const { return _finishing; }
    [[nodiscard]] bool IsIdle() const { return !_recording && !_finishing; }

    // Records what `camera` renders. Null: the error "You need to pass through a camera to start
    // recording" and nothing records.
    void StartRecording(engine::Camera* camera);
    // Records `material` drawn over the whole frame (the camera feed). Null: the error "You need
    // to pass through a material to start recording".
    void StartRecording(std::shared_ptr<engine::Material> material);

    // Fire and forget: StopRecordingAsync without waiting for it.
    void StopRecording(bool saveToCameraRoll, bool playRecordedVideo);
    // Completes once the file is finished, the signal fired and, when saving, the gallery has
    // answered. A stop while nothing records completes at once with Recorded false.
    [[nodiscard]] engine::Task<VideoRecordingResult> StopRecordingAsync(bool saveToCameraRoll,
                                                                        bool playRecordedVideo);

    // The gallery file name of a video saved at the current local time: the time in ticks (100
    // nanoseconds since 1 January of year 1) as a decimal number, without an extension.
    [[nodiscard]] static std::string GalleryFileName();

private:
    bool SetUpEncoder();
    void DisposeInputs();

    engine::SignalBus& _bus;
    platform::IMediaRecorderFactory* _encoders;
    platform::IGalleryService* _gallery;
    platform::IMoviePlayer* _moviePlayer;
    VideoRecordingSettings _settings;
    engine::Handle<engine::Camera> _recordingCamera;
    std::shared_ptr<engine::Material> _captureMaterial;
    std::unique_ptr<platform::IMediaRecorder> _encoder;
    std::unique_ptr<platform::IClock> _clock;
    std::unique_ptr<platform::CameraInput> _cameraInput;
    std::unique_ptr<platform::MaterialTextureRenderInput> _materialInput;
    bool _recording = false;
    bool _finishing = false;
    bool _saveVideoToCameraRoll = false;
    bool _playbackRecordedVideo = false;
    float _shootingTime = 0.0f;
    std::string _videoRecordedPath;
    // Cleared at disposal, so that a stop still on its way leaves this object alone.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace trelk
