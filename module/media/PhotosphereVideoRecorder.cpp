/*
 * Ties a shared video recorder to the photosphere sweep and attaches the resulting file to the
 * active record. The started signal begins a recording, Tick limits its length, and StopRecording
 * ends it through an asynchronous stop. Two flags carry the state: one says that the recording
 * runs, the other that its finish signal is still to come, which is how OnVideoCaptureFinished
 * tells this recording from others. Initialize must run first, as it makes the subscriptions;
 * Dispose undoes them.
 */
#include "module/media/PhotosphereVideoRecorder.h"

#include "engine/async/Forget.h"
#include "engine/base/Screen.h"
#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/di/SignalBus.h"
#include "module/media/VideoRecorder.h"
#include "module/networking/TrelkDataManager.h"
#include "platform/ar/ArCameraBackground.h"

#include <cmath>

namespace trelk {

namespace {

const engine::Logger PhotosphereVideoRecorderLog("PhotosphereVideoRecorder");

}  // namespace

PhotosphereVideoRecorder::PhotosphereVideoRecorder(engine::SignalBus& bus,
                                                   TrelkDataManager* trelkDataManager,
                                                   platform::ArCameraBackground* cameraBackground,
                                                   VideoRecorder& videoRecorder,
                                                   VideoRecordingSettings settings)
    : _bus(bus),
      _trelkDataManager(trelkDataManager),
      _cameraBackground(cameraBackground),
      _videoRecorder(videoRecorder),
      _settings(settings) {
}

void PhotosphereVideoRecorder::Initialize() {
    _videoRecorder.SetSettings(_settings);
    namespace P = TrelkSignals::Photosphere;
    namespace V = TrelkSignals::VideoCapture;
    _onStarted = _bus.Subscribe<P::PhotosphereStartedSignal>(
        this, &PhotosphereVideoRecorder::OnPhotosphereStarted);
    _onCompleted = _bus.Subscribe<P::PhotosphereCompletedSignal>(
        this, &PhotosphereVideoRecorder::OnPhotosphereCompleted);
    _onCaptureFinished = _bus.Subscribe<V::VideoCaptureFinishedSignal>(
        this, &PhotosphereVideoRecorder::OnVideoCaptureFinished);
    _subscribed = true;
}

void PhotosphereVideoRecorder::Dispose() {
    // Makes a second Dispose, or one without Initialize, do nothing.
    if (!_subscribed) {
        return;
    }
    namespace P = TrelkSignals::Photosphere;
    namespace V = TrelkSignals::VideoCapture;
    _bus.Unsubscribe<P::PhotosphereStartedSignal>(this,
                                                  &PhotosphereVideoRecorder::OnPhotosphereStarted);
    _bus.Unsubscribe<P::PhotosphereCompletedSignal>(
        this, &PhotosphereVideoRecorder::OnPhotosphereCompleted);
    _bus.Unsubscribe<V::VideoCaptureFinishedSignal>(
        this, &PhotosphereVideoRecorder::OnVideoCaptureFinished);
    _subscribed = false;
    // Stops the countdown. The flag cleared next tells a stop still in progress that it must no
    // longer touch this object.
    _recording = false;
    *_alive = false;
}

void PhotosphereVideoRecorder::Tick() {
    if (!_recording) {
        return;
    }
    // Sums frame times, so the recording ends on the first frame at or past the limit and can
    // overrun it by up to one frame.
    _elapsed += engine::Time::DeltaTime();
    if (_elapsed >= _videoRecorder.MaxRecordingTime()) {
        StopRecording();
    }
}

void PhotosphereVideoRecorder::OnPhotosphereStarted(
    const TrelkSignals::Photosphere::PhotosphereStartedSignal&) {
    PhotosphereVideoRecorderLog.Info("OnPhotosphereStarted StartRecording");
    // Starting now would change the settings of a recording that is not this service's.
    if (!_videoRecorder.IsIdle()) {
        PhotosphereVideoRecorderLog.Warning(
            "The recorder is busy; this photosphere is not recorded");
        return;
    }
    // The recorder is shared: a user recording since initialisation may have set its own.
    _videoRecorder.SetSettings(_settings);
    _videoRecorder.StartRecording(_cameraBackground != nullptr ? _cameraBackground->GetMaterial()
                                                               : nullptr);
    // The start can fail, for example without a camera material. The flags then stay off, so no
    // finish signal is claimed and Tick does not count.
    if (!_videoRecorder.IsRecording()) {
        return;
    }
    // Both go on together; StopRecording clears the first and the finish the second. The time
    // between the two is what IsFinishing reports.
    _recording = true;
    _awaitingFinish = true;
    _elapsed = 0.0f;
}

void PhotosphereVideoRecorder::OnPhotosphereCompleted(
    const TrelkSignals::Photosphere::PhotosphereCompletedSignal&) {
    PhotosphereVideoRecorderLog.Info("OnPhotosphereCompletedSignal StopRecording");
    StopRecording();
}

void PhotosphereVideoRecorder::StopRecording() {
    PhotosphereVideoRecorderLog.Info("PhotosphereVideoRecording StopRecording");
    if (!_recording) {
        return;
    }
    // Cleared before the stop begins, so a later tick or completion signal cannot request a second
    // stop while this one is in progress.
    _recording = false;
    // Neither saved to the gallery nor played. Once the stop has ended, a finish signal is no
    // longer this recording's (one that failed fires none).
    engine::Forget(WaitForStop(), "PhotosphereVideoRecorder");
}

engine::Task<void> PhotosphereVideoRecorder::WaitForStop() {
    // A copy of the shared pointer lives in the coroutine, so the flag can still be read after the
    // wait even if the recorder itself is gone. No member may be touched before that check.
    const std::shared_ptr<bool> alive = _alive;
    (void)co_await _videoRecorder.StopRecordingAsync(false, false);
    if (*alive) {
        _awaitingFinish = false;
    }
}

VideoData PhotosphereVideoRecorder::MakeVideoEntry(const std::string& path, float shootingTime,
                                                   int screenWidth, int screenHeight) {
    VideoData video;
    video.VideoUrl = path;
    // Fractions of a millisecond are cut off, not rounded: 1.2345 s gives 1234.
    video.Duration = static_cast<std::int32_t>(std::trunc(shootingTime * 1000.0f));
    // Multiplying before dividing keeps the integer arithmetic from losing the ratio: a 1080 x
    // 2400 screen gives 1080 * 1280 / 2400 = 576. A height of zero gives width 0 instead of a
    // division by zero.
    video.Width = screenHeight > 0 ? screenWidth * VideoHeight / screenHeight : 0;
    video.Height = VideoHeight;
    return video;
}

void PhotosphereVideoRecorder::OnVideoCaptureFinished(
    const TrelkSignals::VideoCapture::VideoCaptureFinishedSignal& signal) {
    if (!_awaitingFinish) {
        return;  // a user recording, not this photosphere's
    }
    // Cleared before the record is looked up, so the wait is over even when there is no record to
    // attach the video to.
    _awaitingFinish = false;
    TrelkData* record = _trelkDataManager != nullptr ? _trelkDataManager->ActiveTrelk() : nullptr;
    if (record == nullptr) {
        PhotosphereVideoRecorderLog.Warning(
            "No trelk is being created; the photosphere video is not attached");
        return;
    }
    // Replaces whatever video entry the record had. The size comes from the screen as it is now,
    // at the finish, not at the start of the recording.
    record->Video = MakeVideoEntry(signal.VideoCapturedPath, _videoRecorder.ShootingTime(),
                                   engine::Screen::Width(), engine::Screen::Height());
}

}  // namespace trelk
