#pragma once
// The button that ends composing and starts publishing. It can be pressed only while the content
// being edited holds at least RequiredStickerCount objects (checked at start and after every
// content change). A press hides the text tool ("HideTextToolView"), reports the tap, plays the
// photosphere tutorial clip (with its skip button), turns gestures off and hides the locked
// reticle. The scene's flow graph leads on to the photosphere when the clip's view closes.
//
// A button component; its collaborators come from the scene's context (all but the event bus may
// be missing, and the steps that need them are then left out).

#include "engine/base/Connection.h"
#include "engine/di/IInjectable.h"
#include "module/ui/BaseButtonBehaviour.h"
#include "module/ui/ViewGraphInitializer.h"

namespace engine {
class SignalBus;
}

namespace trelk {

class ArAnalyticsManager;
class ARFocalTarget;
class IActiveContentSystemSource;
class VideoPlayerManager;

class CreationDoneButton final : public BaseButtonBehaviour, public engine::IInjectable {
public:
    static constexpr int RequiredStickerCount = 1;

    void Inject(engine::Resolver& resolver) override;

    // Scene data: the catalogue key of the tutorial clip.
    AssetReference photosphereTutorialVideo{"PhotosphereTutorialClip"};

    // Interactable while the active content system holds RequiredStickerCount objects or more.
    void RefreshButtonState();

protected:
    void Start() override;
    void HandleButtonClick() override;

private:
    engine::SignalBus* _signalBus = nullptr;
    VideoPlayerManager* _videoPlayerManager = nullptr;
    IActiveContentSystemSource* _creationToolsManager = nullptr;
    ArAnalyticsManager* _arAnalyticsManager = nullptr;
    ARFocalTarget* _arFocalTarget = nullptr;
    engine::Connection _onContentUpdated;
};

}  // namespace trelk
