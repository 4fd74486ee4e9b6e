#pragma once
// The panels of the user's recording screen: the video panel (with the record button) and the
// photo panel, one shown at a time, switched by the photo-mode and video-mode-back buttons, and
// the other controls that are hidden while a video records (so that they are not in it).

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/ui/UiEvent.h"

#include <vector>

namespace engine {
class Button;
class GameObject;
}  // namespace engine

namespace trelk {

class RecordVideoButton;

class CameraRecordingManager final : public engine::Component {
public:
    ~CameraRecordingManager() override;

    // Starts with the video panel on and the photo panel off. Any element may be null.
    void SetElements(engine::GameObject* videoPanel, engine::GameObject* photoPanel,
                     RecordVideoButton* videoRecordingButton, engine::Button* videoModeBackButton,
                     engine::Button* photoModeButton, std::vector<engine::GameObject*> otherUI);

    [[nodiscard]] RecordVideoButton* VideoRecordingButton() const {
        return _videoRecordingButton.Get();
    }
    // The objects hidden while recording (destroyed ones read as null).
    [[nodiscard]] const std::vector<engine::Handle<engine::GameObject>>& OtherUI() const {
        return _otherUI;
    }
    void SetOtherUIVisible(bool visible);

    void ShowVideoPanel();
    void ShowPhotoPanel();

private:
    void Disconnect();

    engine::Handle<engine::GameObject> _videoPanel;
    engine::Handle<engine::GameObject> _photoPanel;
    engine::Handle<RecordVideoButton> _videoRecordingButton;
    engine::Handle<engine::Button> _videoModeBackButton;
    engine::Handle<engine::Button> _photoModeButton;
    std::vector<engine::Handle<engine::GameObject>> _otherUI;
    engine::Connection _backListener;
    engine::Connection _photoListener;
};

}  // namespace trelk
