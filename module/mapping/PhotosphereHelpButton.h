#pragma once
// Plays the photosphere's help clip over the sweep, with its skip button, and reports the tap.
// Its collaborators come from the scene's context (the video view and the analytics may be
// missing: those steps are then left out).

#include "engine/di/IInjectable.h"
#include "module/ui/BaseButtonBehaviour.h"
#include "module/ui/ViewGraphInitializer.h"

namespace trelk {

class ArAnalyticsManager;
class VideoPlayerManager;

class PhotosphereHelpButton final : public BaseButtonBehaviour, public engine::IInjectable {
public:
    void Inject(engine::Resolver& resolver) override;

    // Scene data: the catalogue key of the help clip.
    AssetReference photosphereTutorialVideo{"PhotosphereHelpClip"};

protected:
    void HandleButtonClick() override;

private:
    VideoPlayerManager* _videoPlayerManager = nullptr;
    ArAnalyticsManager* _arAnalyticsManager = nullptr;
};

}  // namespace trelk
