#pragma once
// The photo step of publishing: the photo capture view (controls out, capture, flash) that, once
// its photo is taken, starts assembling the trelk (StartPublishFlowSignal) and reports the tap,
// the time the user took since the view started to show, and whether human segmentation was on.
//
// A view component on the creation scene's canvas; its collaborators come from the scene's
// context, as the photo capture view's do. Main thread.

#include "engine/base/Connection.h"
#include "module/media/PhotoCaptureView.h"

namespace trelk {

class ArAnalyticsManager;

class CaptureHintView final : public PhotoCaptureView {
public:
    CaptureHintView();

    void Inject(engine::Resolver& resolver) override;

    // Real time since start at which the view last started to show.
    [[nodiscard]] double PhotoCaptureStartTime() const { return _photoCaptureStartTime; }

protected:
    void OnScreenshotCaptureComplete() override;

private:
    engine::SignalBus* _hintSignalBus = nullptr;
    ArAnalyticsManager* _hintAnalytics = nullptr;
    double _photoCaptureStartTime = 0.0;
    engine::Connection _onShowStarted;
};

}  // namespace trelk
