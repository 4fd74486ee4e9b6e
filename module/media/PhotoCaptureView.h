#pragma once
// The photo view's capture step: its controls fade out, the capture is asked for once they are
// invisible (so they are not in the photo), then they fade back in, the screen flashes, and the
// flow graph hears "OnPhotoCaptured". It listens for the capture's completion only between its
// request and the end of the flash. Analytics report each photo with the trelk's id and whether
// human segmentation was on.
//
// A view component; its collaborators are injected from the scene's context (the analytics
// manager and the active trelk id are optional). The flash panel and the capture button are scene
// data, set before the view is first enabled.

#include "engine/base/Connection.h"
#include "engine/di/IInjectable.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/Handle.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "module/ui/BaseUIView.h"
#include "platform/ar/ArOcclusionManager.h"

#include <cstdint>

namespace trelk {

class AppController;
class ArAnalyticsManager;
class IActiveTrelkIdHolder;

class PhotoCaptureView : public BaseUIView, public engine::IInjectable {
public:
    static constexpr float ViewFadeDuration = 0.25f;
    static constexpr float FlashFadeDuration = 0.5f;

    PhotoCaptureView();
    ~PhotoCaptureView() override;

    void Inject(engine::Resolver& resolver) override;

    // Scene data.
    engine::Handle<engine::Button> screenshotCaptureButton;
    engine::Handle<engine::CanvasGroup> flashPanel;
    // The AR session's occlusion (human segmentation is on while its human depth mode is); when
    // not set, the scene context's occlusion manager, if it binds one.
    engine::Handle<platform::ArOcclusionManager> occlusionManager;

    // The capture step (the capture button's click).
    void CaptureScreenshot();

    [[nodiscard]] engine::CanvasGroup& Group() const { return *_group; }
    // True from a capture request until the flash after it has ended.
    [[nodiscard]] bool IsCapturing() const { return _listening; }

protected:
    // Wires the scene data (set after the component is added, before its first frame).
    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;

    // The photo has been taken: controls back, flash, then "OnPhotoCaptured". Views built on this
    // one add their steps after calling it.
    virtual void OnScreenshotCaptureComplete();

private:
    void StopListening();

    engine::Handle<engine::CanvasGroup> _group;
    engine::SignalBus* _signalBus = nullptr;
    engine::Connection _onCaptureComplete;
    AppController* _appController = nullptr;
    const IActiveTrelkIdHolder* _trelkData = nullptr;
    ArAnalyticsManager* _analytics = nullptr;
    engine::Handle<engine::Button> _connectedButton;
    engine::Connection _clickListener;
    bool _listening = false;
};

}  // namespace trelk
