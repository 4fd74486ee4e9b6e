#pragma once
// The user's video recording of what the main camera renders (AR content included, the app's
// own controls hidden), with a progress bar that fills over maxRecordingTime and stops the
// recording when full. The video is saved into the gallery album "Trelk".
//
// "VideoSavedResultPopup" appears once the video is in the gallery, and says so when it could
// not be saved (a popup that claimed success before the file existed would tell the user a
// video is there when a full disk or a refused permission kept it out).
//
// Wired from the scene's context (Inject: CameraManager, VideoRecorder, the settings bound under
// SettingsId) or by hand (SetCollaborators). Main thread.

#include "engine/async/Task.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "module/core/Settings.h"

#include <memory>
#include <string_view>

namespace engine {
class GameObject;
class UiImage;
}  // namespace engine

namespace trelk {

class CameraManager;
class CameraRecordingManager;
class VideoRecorder;
struct VideoRecordingResult;

class PrototypeVideoRecording final : public engine::Component, public engine::IInjectable {
public:
    static constexpr std::string_view SettingsId = "Default";
    // The message of the popup when the video could not be saved.
    static constexpr std::string_view SaveFailedMessage = "The video could not be saved";

    void SetElements(CameraRecordingManager* cameraRecordingManager,
                     engine::GameObject* progressBarObject, engine::UiImage* progressBarImage);
    void Inject(engine::Resolver& resolver) override;
    // Gives the recorder the settings and the main camera; hides the progress bar, filling
    // horizontally from 0.
    void SetCollaborators(CameraManager& cameraManager, VideoRecorder& videoRecorder,
                          const VideoRecordingSettings& settings);

    void StartRecording();
    void StopRecording();

    [[nodiscard]] bool IsFilling() const { return _filling; }
    // Completed once the last stop's popup has been shown (for tests and callers that wait).
    [[nodiscard]] bool StopPending() const { return _stopsPending > 0; }

protected:
    void Update() override;
    void OnDestroy() override;

private:
    static engine::Task<void> ReportWhenSaved(engine::Handle<PrototypeVideoRecording> self,
                                              engine::Task<VideoRecordingResult> stop);
    void ShowResult(const VideoRecordingResult& result);
    // Progress bar hidden, controls back, the record button in its start state.
    void RestoreScreen();

    engine::Handle<CameraRecordingManager> _cameraRecordingManager;
    engine::Handle<engine::GameObject> _progressBarObject;
    engine::Handle<engine::UiImage> _progressBarImage;
    CameraManager* _cameraManager = nullptr;
    VideoRecorder* _videoRecorder = nullptr;
    VideoRecordingSettings _settings;
    // The fill animation runs in Update while this is set.
    bool _filling = false;
    int _stopsPending = 0;
};

}  // namespace trelk
