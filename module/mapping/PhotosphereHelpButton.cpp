/*
 * Handles a tap by reporting it and then starting the clip, through two collaborators that Inject
 * looks up.
 */
#include "module/mapping/PhotosphereHelpButton.h"

#include "engine/di/Resolver.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/media/VideoPlayerManager.h"

namespace trelk {

void PhotosphereHelpButton::Inject(engine::Resolver& resolver) {
    _videoPlayerManager = resolver.TryResolve<VideoPlayerManager>();
    _arAnalyticsManager = resolver.TryResolve<ArAnalyticsManager>();
}

void PhotosphereHelpButton::HandleButtonClick() {
    // The two are tested separately, so a missing analytics manager does not keep the clip from
    // playing.
    if (_arAnalyticsManager != nullptr) {
        _arAnalyticsManager->PhotosphereHelpButton();
    }
    if (_videoPlayerManager != nullptr) {
        _videoPlayerManager->PlayVideo(photosphereTutorialVideo, true);
    }
}

}  // namespace trelk
