#pragma once
// Shares the last photo, watermarked, through the share sheet; "ScreenshotSharedPopup" appears
// only when the sheet reports it shared. Without a photo it shows "ErrorSharingScreenshot".

#include "engine/async/Task.h"
#include "engine/di/IInjectable.h"
#include "module/ui/BaseButtonBehaviour.h"

namespace trelk {

class AppController;
class ArAnalyticsManager;
class ScreenshotManager;

class ShareScreenshotButton final : public BaseButtonBehaviour, public engine::IInjectable {
public:
    void Inject(engine::Resolver& resolver) override;

    // True while a share it started is running.
    [[nodiscard]] bool IsSharing() const { return _sharing; }

protected:
    void HandleButtonClick() override;

private:
    engine::Task<void> ShareAsync();

    ScreenshotManager* _screenshotManager = nullptr;
    AppController* _appController = nullptr;
    ArAnalyticsManager* _analytics = nullptr;
    bool _sharing = false;
};

}  // namespace trelk
