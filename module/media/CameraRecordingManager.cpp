/*
 * Switches the recording screen between its video and photo panels and shows or hides the
 * remaining controls. SetElements takes the scene's objects, subscribes the two mode buttons and
 * shows the video panel; from then on the clicks drive the switching. The objects are held as
 * handles, so one that was never set or has been destroyed is passed over.
 */
#include "module/media/CameraRecordingManager.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "module/media/RecordVideoButton.h"

namespace trelk {

namespace {

void SetObjectActive(const engine::Handle<engine::GameObject>& object, bool active) {
    if (engine::GameObject* target = object.Get()) {
        target->SetActive(active);
    }
}

}  // namespace

CameraRecordingManager::~CameraRecordingManager() {
    // The click handlers capture this object, so they must not outlive it.
    Disconnect();
}

void CameraRecordingManager::Disconnect() {
    _backListener.Release();
    _photoListener.Release();
}

void CameraRecordingManager::SetElements(engine::GameObject* videoPanel,
                                         engine::GameObject* photoPanel,
                                         RecordVideoButton* videoRecordingButton,
                                         engine::Button* videoModeBackButton,
                                         engine::Button* photoModeButton,
                                         std::vector<engine::GameObject*> otherUI) {
    // Released first because a null button below makes no new subscription: without this, a second
    // call could leave an earlier button still switching the panels.
    Disconnect();
    _videoPanel = videoPanel;
    _photoPanel = photoPanel;
    _videoRecordingButton = videoRecordingButton;
    _videoModeBackButton = videoModeBackButton;
    _photoModeButton = photoModeButton;
    _otherUI.clear();
    for (engine::GameObject* object : otherUI) {
        _otherUI.emplace_back(object);
    }
    if (photoModeButton != nullptr) {
        _photoListener = photoModeButton->onClick.Subscribe([this] { ShowPhotoPanel(); });
    }
    if (videoModeBackButton != nullptr) {
        _backListener = videoModeBackButton->onClick.Subscribe([this] { ShowVideoPanel(); });
    }
    // Sets both panels explicitly, whatever state the scene left them in.
    ShowVideoPanel();
}

void CameraRecordingManager::ShowVideoPanel() {
    SetObjectActive(_videoPanel, true);
    SetObjectActive(_photoPanel, false);
}

void CameraRecordingManager::ShowPhotoPanel() {
    SetObjectActive(_videoPanel, false);
    SetObjectActive(_photoPanel, true);
}

void CameraRecordingManager::SetOtherUIVisible(bool visible) {
    for (const auto& object : _otherUI) {
        SetObjectActive(object, visible);
    }
}

}  // namespace trelk
