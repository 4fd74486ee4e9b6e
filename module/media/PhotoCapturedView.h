#pragma once
// Shows the last photo: from its injection until destroyed, on every completed capture it puts
// ScreenshotManager's last capture sprite into its image.

#include "engine/base/Connection.h"
#include "engine/di/IInjectable.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/Handle.h"
#include "engine/ui/UiImage.h"
#include "module/ui/BaseUIView.h"

namespace trelk {

class ScreenshotManager;

class PhotoCapturedView final : public BaseUIView, public engine::IInjectable {
public:
    void Inject(engine::Resolver& resolver) override;

    // Scene data: where the photo is shown.
    engine::Handle<engine::UiImage> screenshotImage;

protected:
    void OnDestroy() override;

private:
    void OnScreenshotCaptureComplete();

    engine::SignalBus* _signalBus = nullptr;
    engine::Connection _onCaptureComplete;
    const ScreenshotManager* _screenshotManager = nullptr;
};

}  // namespace trelk
