#pragma once
// Saves the last photo, watermarked, into the gallery. The button shows its own sprite whenever
// it is enabled and switches to `imageDownloadedSprite` once a save has succeeded; a save the
// gallery refused (no storage permission, a failed write) leaves it as it was, so the button never
// claims a photo was saved when it was not. Without a photo it shows "ErrorSavingScreenshot".

#include "engine/async/Task.h"
#include "engine/di/IInjectable.h"
#include "engine/render/Sprite.h"
#include "module/ui/BaseButtonBehaviour.h"

#include <memory>

namespace trelk {

class AppController;
class ArAnalyticsManager;
class ScreenshotManager;

class SaveScreenshotButton final : public BaseButtonBehaviour, public engine::IInjectable {
public:
    SaveScreenshotButton();

    void Inject(engine::Resolver& resolver) override;

    // Scene data: shown after a successful save.
    std::shared_ptr<engine::Sprite> imageDownloadedSprite;

    // The button's own sprite, taken when it was created.
    [[nodiscard]] const std::shared_ptr<engine::Sprite>& DownloadImageSprite() const {
        return _downloadImageSprite;
    }
    // True while a save it started is running.
    [[nodiscard]] bool IsSaving() const { return _saving; }

protected:
    void OnEnable() override;
    void HandleButtonClick() override;

private:
    engine::Task<void> SaveAsync();

    std::shared_ptr<engine::Sprite> _downloadImageSprite;
    ScreenshotManager* _screenshotManager = nullptr;
    AppController* _appController = nullptr;
    ArAnalyticsManager* _analytics = nullptr;
    bool _saving = false;
};

}  // namespace trelk
