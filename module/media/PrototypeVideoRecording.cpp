/*
 * Runs a user recording from its start to the result popup and drives the screen around it.
 * StartRecording hides the other controls, shows the bar and starts the shared recorder; Update
 * then advances the bar and calls StopRecording when it is full, unless the record button stops it
 * earlier. The stop restores the screen at once, while ReportWhenSaved waits for the recorder's
 * result and shows the popup. SetElements has to come before Inject or SetCollaborators, which put
 * the bar into its first state only if they already have it.
 */
#include "module/media/PrototypeVideoRecording.h"

#include "engine/async/Forget.h"
#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/UiImage.h"
#include "module/core/CameraManager.h"
#include "module/core/SettingsInstallers.h"
#include "module/core/TrelkConstants.h"
#include "module/media/CameraRecordingManager.h"
#include "module/media/RecordVideoButton.h"
#include "module/media/VideoRecorder.h"
#include "module/ui/GenericPopup.h"
#include "module/ui/ViewShellPopups.h"

#include <string>

namespace trelk {

namespace {

const engine::Logger PrototypeVideoRecordingLog("PrototypeVideoRecording");

}  // namespace

void PrototypeVideoRecording::SetElements(CameraRecordingManager* cameraRecordingManager,
                                          engine::GameObject* progressBarObject,
                                          engine::UiImage* progressBarImage) {
    _cameraRecordingManager = cameraRecordingManager;
    _progressBarObject = progressBarObject;
    _progressBarImage = progressBarImage;
}

void PrototypeVideoRecording::Inject(engine::Resolver& resolver) {
    const auto& catalog = resolver.Resolve<VideoRecordingSettingsCatalog>();
    SetCollaborators(resolver.Resolve<CameraManager>(), resolver.Resolve<VideoRecorder>(),
                     catalog.Get(std::string(SettingsId)));
}

void PrototypeVideoRecording::SetCollaborators(CameraManager& cameraManager,
                                               VideoRecorder& videoRecorder,
                                               const VideoRecordingSettings& settings) {
    _cameraManager = &cameraManager;
    _videoRecorder = &videoRecorder;
    _settings = settings;
    _videoRecorder->SetSettings(_settings);
    // StartRecording later asks the recorder for this camera instead of looking up the main camera
    // again.
    _videoRecorder->SetRecordingCamera(_cameraManager->MainCamera());
    if (engine::GameObject* bar = _progressBarObject.Get()) {
        bar->SetActive(false);
    }
    if (engine::UiImage* fill = _progressBarImage.Get()) {
        // The fill amount only shows on an image of the Filled type.
        fill->SetType(engine::ImageType::Filled);
        fill->SetFillMethod(engine::FillMethod::Horizontal);
        fill->SetFillAmount(0.0f);
    }
}

void PrototypeVideoRecording::StartRecording() {
    if (_videoRecorder == nullptr) {
        PrototypeVideoRecordingLog.Error("Cannot record: not wired to a video recorder");
        return;
    }
    if (CameraRecordingManager* manager = _cameraRecordingManager.Get()) {
        manager->SetOtherUIVisible(false);
    }
    if (engine::GameObject* bar = _progressBarObject.Get()) {
        bar->SetActive(true);
    }
    if (engine::UiImage* fill = _progressBarImage.Get()) {
        fill->SetFillAmount(0.0f);
    }
    _filling = true;  // a running fill starts over
    // The shared recorder may have been given other settings since this was wired.
    _videoRecorder->SetSettings(_settings);
    _videoRecorder->StartRecording(_videoRecorder->RecordingCamera());
    if (!_videoRecorder->IsRecording()) {
        // Refused (the last video is still being finished, or there is no camera): the screen
        // must not pretend to record.
        RestoreScreen();
    }
}

void PrototypeVideoRecording::RestoreScreen() {
    if (engine::GameObject* bar = _progressBarObject.Get()) {
        bar->SetActive(false);
    }
    // Ends the fill in Update too, so a stop by click is not followed by a second one from the
    // bar.
    _filling = false;
    if (CameraRecordingManager* manager = _cameraRecordingManager.Get()) {
        manager->SetOtherUIVisible(true);
        // A full bar or a refused start ends the recording without a click, so the button has to
        // be put back from here.
        if (RecordVideoButton* button = manager->VideoRecordingButton()) {
            button->SetStartState();
        }
    }
}

// Each frame adds its share of the time limit: at 15 s, a frame of 0.03 s adds 0.002. The stop
// comes in the first Update that finds the bar at 1 or more, or finds no image left to measure
// with. _videoRecorder is set here, because _filling is only raised after StartRecording has
// checked it.
void PrototypeVideoRecording::Update() {
    if (!_filling) {
        return;
    }
    engine::UiImage* fill = _progressBarImage.Get();
    const float amount = fill != nullptr ? fill->FillAmount() : 0.0f;
    if (amount < 1.0f && fill != nullptr) {
        const float step = engine::Time::DeltaTime() / _videoRecorder->MaxRecordingTime();
        fill->SetFillAmount(amount + step);
    } else {
        if (fill != nullptr) {
            fill->SetFillAmount(1.0f);
        }
        StopRecording();
    }
}

void PrototypeVideoRecording::StopRecording() {
    RestoreScreen();
    if (_videoRecorder == nullptr) {
        return;
    }
    if (!_videoRecorder->IsRecording()) {
        // Nothing of ours is recording (a start that was refused): no video, no popup.
        (void)_videoRecorder->StopRecordingAsync(true, false);
        return;
    }
    // Counted before the task starts, since ReportWhenSaved takes it off again when the result is
    // in.
    ++_stopsPending;
    engine::Forget(ReportWhenSaved(engine::Handle<PrototypeVideoRecording>(this),
                                   _videoRecorder->StopRecordingAsync(true, false)),
                   "PrototypeVideoRecording");
}

// Static, with a handle in place of `this`: the component may be destroyed while the video is
// being finished. Then there is no popup, and the result is dropped.
engine::Task<void> PrototypeVideoRecording::ReportWhenSaved(
    engine::Handle<PrototypeVideoRecording> self, engine::Task<VideoRecordingResult> stop) {
    const VideoRecordingResult result = co_await std::move(stop);
    if (PrototypeVideoRecording* recording = self.Get()) {
        --recording->_stopsPending;
        recording->ShowResult(result);
    }
}

void PrototypeVideoRecording::ShowResult(const VideoRecordingResult& result) {
    engine::Handle<engine::Popup> popup = ViewShellPopups::Show(PopupName::VideoSavedResultPopup);
    // Both are needed: a video that was recorded but did not reach the gallery counts as a
    // failure.
    if (result.Recorded && result.SavedToGallery) {
        return;
    }
    PrototypeVideoRecordingLog.Error("The video was not saved: {}", result.Error);
    if (auto* generic = dynamic_cast<GenericPopup*>(popup.Get())) {
        generic->SetErrorMessage(std::string(SaveFailedMessage));
    }
}

void PrototypeVideoRecording::OnDestroy() {
    _filling = false;
}

}  // namespace trelk
