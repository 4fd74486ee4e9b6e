#pragma once
// The on/off control for human body segmentation (people in front of virtual content). Hidden at
// start on devices without body segmentation. When its view (optional) starts showing, the
// control goes to the default state and that state is applied; when the view starts hiding,
// segmentation is switched off. A change of the control switches segmentation and reports the
// toggle to analytics with the app's mode and the active trelk id.

#include "engine/base/Connection.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/ui/UiEvent.h"

namespace engine {
class Toggle;
class View;
}  // namespace engine
namespace platform {
class ArOcclusionManager;
}

namespace trelk {

class AppController;
class ArAnalyticsManager;
class IActiveTrelkIdHolder;

class HumanBodySegmentationToggle final : public engine::Component, public engine::IInjectable {
public:
    HumanBodySegmentationToggle() = default;

    void SetDefaultState(bool on) { _defaultSegmentationState = on; }
    // The view whose show and hide drive the control; may stay unset.
    void SetView(engine::View* view);
    // ArAnalyticsManager, AppController and the active trelk id holder are required; the
    // occlusion manager may be missing.
    void Inject(engine::Resolver& resolver) override;

    void EnableSegmentation();
    void DisableSegmentation();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void OnToggleChanged(bool on);
    void Listen();

    engine::Handle<engine::View> _view;
    bool _defaultSegmentationState = true;
    engine::Handle<engine::Toggle> _toggle;
    engine::Handle<platform::ArOcclusionManager> _arOcclusionManager;
    ArAnalyticsManager* _arAnalyticsManager = nullptr;
    AppController* _appController = nullptr;
    IActiveTrelkIdHolder* _trelkDataManager = nullptr;
    engine::Connection _toggleListener;
    engine::Connection _showListener;
    engine::Connection _hideListener;
    bool _listening = false;
};

}  // namespace trelk
