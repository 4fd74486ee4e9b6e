#pragma once
// The creation tools' bar: shown once the session anchor exists, it switches gestures on content
// back on each time it starts to show (the done button turns them off), shows the reticle's
// locked-state visual, and fades its tools out while a content object is dragged and back in
// when the drag ends. The template free-placement button is shown only where the project allows
// it. A scene component on the creation canvas; main thread.

#include "engine/base/Connection.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Handle.h"
#include "module/ui/BaseUIView.h"

namespace engine {
class CanvasGroup;
class GameObject;
class SignalBus;
}  // namespace engine

namespace trelk {

class ARFocalTarget;

class CreationToolsView final : public BaseUIView, public engine::IInjectable {
public:
    float toolsFadeDuration = 0.4f;  // NOLINT(readability-identifier-naming) seconds

    // The group faded while dragging, and the free-placement view's button (either may be null).
    void SetElements(engine::CanvasGroup* creationToolsGroup,
                     engine::GameObject* dynamicPlacementViewButton);

    void Inject(engine::Resolver& resolver) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void OnShowStarted();
    void FadeTools(bool in);

    engine::Handle<engine::CanvasGroup> creationToolsGroup;        // NOLINT(readability-identifier-naming)
    engine::Handle<engine::GameObject> dynamicPlacementViewButton;  // NOLINT(readability-identifier-naming)
    engine::SignalBus* _signalBus = nullptr;
    engine::Handle<ARFocalTarget> _focalTarget;
    bool _allowDynamicPlacement = false;
    engine::Connection _onShowStarted;
    engine::Connection _onDragStarted;
    engine::Connection _onDragStopped;
};

}  // namespace trelk
