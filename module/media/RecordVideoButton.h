#pragma once
// The record button of the user's video recording: a toggle between its start state (the
// start icon, not recording) and its stop state (the stop icon, recording). A click in the
// start state starts the recording, in the stop state stops it.

#include "module/ui/BaseButtonBehaviour.h"

#include <memory>

namespace engine {
class Sprite;
}

namespace trelk {

class PrototypeVideoRecording;

class RecordVideoButton final : public BaseButtonBehaviour {
public:
    void SetIcons(std::shared_ptr<engine::Sprite> startRecodingIcon,
                  std::shared_ptr<engine::Sprite> stopRecodingIcon);
    // What the clicks start and stop; may be null (clicks then only toggle the button).
    void SetRecording(PrototypeVideoRecording* recording);

    [[nodiscard]] bool IsRecording() const { return _isRecording; }
    // The start icon, not recording.
    void SetStartState();
    // The stop icon, recording.
    void SetStopState();

protected:
    void HandleButtonClick() override;

private:
    std::shared_ptr<engine::Sprite> _startRecodingIcon;
    std::shared_ptr<engine::Sprite> _stopRecodingIcon;
    engine::Handle<PrototypeVideoRecording> _recording;
    bool _isRecording = false;
};

}  // namespace trelk
