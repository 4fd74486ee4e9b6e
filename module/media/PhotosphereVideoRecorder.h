#pragma once
// Records the raw camera feed (the AR camera-background material, no AR content) while the
// photosphere sweep runs, and makes the finished file the video entry of the trelk being
// created. One per creation scene, created eagerly.
//
// The recording starts on PhotosphereStartedSignal and ends at whichever comes first: the
// photosphere's completion, the capture view switching mapping off (StopRecording), or
// maxRecordingTime of game time counted frame by frame. It is never saved to the gallery nor
// played. When its file is finished the active record gets a video entry: the file's path, the
// recording's length in whole milliseconds, and the screen's aspect at a height of 1280.
//
// Only the recordings this service started make the entry: the recorder is shared with the
// user's recordings, whose finish signal is the same. Main thread only.

#include "engine/base/Connection.h"
#include "engine/async/Task.h"
#include "engine/di/Lifecycle.h"
#include "module/core/Settings.h"
#include "module/core/TrelkSignals.h"
#include "module/records/SmallRecords.h"

#include <memory>
#include <string>
#include <string_view>

namespace engine {
class SignalBus;
}

namespace platform {
class ArCameraBackground;
}

namespace trelk {

class TrelkDataManager;
class VideoRecorder;

class PhotosphereVideoRecorder final : public engine::IInitializable,
                                       public engine::IDisposable,
                                       public engine::ITickable {
public:
    // The identifier its settings are bound under.
    static constexpr std::string_view SettingsId = "Photosphere";
    static constexpr int VideoHeight = 1280;

    // `cameraBackground` may be null (a scene without the AR camera): starts then log the
    // recorder's missing-material error. `trelkDataManager` may be null (a build without the
    // session data): the video is then recorded but attached to no record.
    PhotosphereVideoRecorder(engine::SignalBus& bus, TrelkDataManager* trelkDataManager,
                             platform::ArCameraBackground* cameraBackground,
                             VideoRecorder& videoRecorder, VideoRecordingSettings settings);

    void Initialize() override;
    void Dispose() override;
    void Tick() override;

    // Ends this service's recording, if one runs (the capture view calls it when it switches
    // mapping off). A stop after the recording has ended does nothing.
    void StopRecording();
    // True from the end of this service's recording until its file is finished and the video
    // entry made (or the stop has failed): a record handed over before then would lack its video.
    [[nodiscard]] bool IsFinishing() const { return _awaitingFinish && !_recording; }

    // The video entry a recording of `shootingTime` seconds into `path` gets on a screen of
    // `screenWidth` x `screenHeight` pixels.
    [[nodiscard]] static VideoData MakeVideoEntry(const std::string& path, float shootingTime,
                                                  int screenWidth, int screenHeight);

private:
    void OnPhotosphereStarted(const TrelkSignals::Photosphere::PhotosphereStartedSignal& signal);
    void OnPhotosphereCompleted(
        const TrelkSignals::Photosphere::PhotosphereCompletedSignal& signal);
    void OnVideoCaptureFinished(
        const TrelkSignals::VideoCapture::VideoCaptureFinishedSignal& signal);

    engine::Task<void> WaitForStop();

    engine::SignalBus& _bus;
    engine::Connection _onStarted;
    engine::Connection _onCompleted;
    engine::Connection _onCaptureFinished;
    TrelkDataManager* _trelkDataManager;
    platform::ArCameraBackground* _cameraBackground;
    VideoRecorder& _videoRecorder;
    VideoRecordingSettings _settings;
    bool _subscribed = false;
    // This service's recording runs (the countdown is on) / its finish is awaited.
    bool _recording = false;
    bool _awaitingFinish = false;
    float _elapsed = 0.0f;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace trelk
