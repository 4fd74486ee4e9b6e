/*
 * Turns clicks into StartRecording and StopRecording calls and keeps the icon in step with
 * _isRecording. The recording calls SetStartState itself when it ends or is refused, so the state
 * can change without a click.
 */
#include "module/media/RecordVideoButton.h"

#include "engine/ui/UiImage.h"
#include "module/media/PrototypeVideoRecording.h"

namespace trelk {

void RecordVideoButton::SetIcons(std::shared_ptr<engine::Sprite> startRecodingIcon,
                                 std::shared_ptr<engine::Sprite> stopRecodingIcon) {
    _startRecodingIcon = std::move(startRecodingIcon);
    _stopRecodingIcon = std::move(stopRecodingIcon);
    // Icons may arrive in either state, so the one matching the current state is shown at once.
    if (engine::UiImage* image = BaseImage()) {
        image->SetSprite(_isRecording ? _stopRecodingIcon : _startRecodingIcon);
    }
}

void RecordVideoButton::SetRecording(PrototypeVideoRecording* recording) {
    _recording = recording;
}

void RecordVideoButton::SetStartState() {
    _isRecording = false;
    if (engine::UiImage* image = BaseImage()) {
        image->SetSprite(_startRecodingIcon);
    }
}

void RecordVideoButton::SetStopState() {
    _isRecording = true;
    if (engine::UiImage* image = BaseImage()) {
        image->SetSprite(_stopRecodingIcon);
    }
}

void RecordVideoButton::HandleButtonClick() {
    PrototypeVideoRecording* recording = _recording.Get();
    if (_isRecording) {
        SetStartState();
        if (recording != nullptr) {
            recording->StopRecording();
        }
    } else {
        // The state changes before the call: a refused StartRecording sets the start state again,
        // which the other order would overwrite with the stop icon.
        SetStopState();
        if (recording != nullptr) {
            recording->StartRecording();
        }
    }
}

}  // namespace trelk
