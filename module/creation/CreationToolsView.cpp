/*
 * Ties the tool bar to two sources of events: the view's own show event, subscribed once in Awake,
 * and the drag signals, subscribed only between OnEnable and OnDisable. The bus arrives through
 * Inject, which may come after the component was enabled, and the elements may be set before or
 * after it. Both orders are handled by repeating the step that had to wait.
 */
#include "module/creation/CreationToolsView.h"

#include "engine/di/Resolver.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/View.h"
#include "module/ar/ARFocalTarget.h"
#include "module/core/ProjectConfigurationManager.h"
#include "module/core/TrelkSignals.h"
#include "module/ui/UIUtils.h"

namespace trelk {

using namespace TrelkSignals::CreationTools;

void CreationToolsView::SetElements(engine::CanvasGroup* group, engine::GameObject* button) {
    creationToolsGroup = group;
    dynamicPlacementViewButton = button;
    // Applied here and again in Inject, because either may run first. Until a configuration is
    // resolved the flag is false and the button stays hidden.
    if (engine::GameObject* placement = dynamicPlacementViewButton.Get()) {
        placement->SetActive(_allowDynamicPlacement);
    }
}

void CreationToolsView::Awake() {
    _onShowStarted = View().onShowStarted.Subscribe([this] { OnShowStarted(); });
}

void CreationToolsView::Inject(engine::Resolver& resolver) {
    _signalBus = resolver.TryResolve<engine::SignalBus>();
    _focalTarget = resolver.TryResolve<ARFocalTarget>();
    if (auto* configuration = resolver.TryResolve<ProjectConfigurationManager>()) {
        _allowDynamicPlacement = configuration->CurrentConfiguration().AllowDynamicContentPlacementView;
    }
    if (engine::GameObject* placement = dynamicPlacementViewButton.Get()) {
        placement->SetActive(_allowDynamicPlacement);
    }
    if (IsActiveAndEnabled()) {
        OnEnable();  // enabled before the bus was known
    }
}

void CreationToolsView::OnEnable() {
    // With no bus nothing is subscribed; Inject calls this method again if the component is
    // already enabled by then.
    if (_signalBus == nullptr) {
        return;
    }
    _onDragStarted = _signalBus->Subscribe<TrelkObjectDragStartedSignal>([this] { FadeTools(false); });
    _onDragStopped = _signalBus->Subscribe<TrelkObjectDragStoppedSignal>([this] { FadeTools(true); });
}

void CreationToolsView::OnDisable() {
    _onDragStarted.Release();
    _onDragStopped.Release();
}

void CreationToolsView::OnShowStarted() {
    if (_signalBus != nullptr) {
        _signalBus->Fire(SetManipulationStateSignal(true));
    }
    if (ARFocalTarget* target = _focalTarget.Get()) {
        target->SetLockedStateVisibility(true);
    }
}

void CreationToolsView::FadeTools(bool in) {
    engine::CanvasGroup* group = creationToolsGroup.Get();
    if (group == nullptr) {
        return;
    }
    // Duration is in seconds: with the default of 0.4, a drag start fades the group out over 0.4
    // seconds and the drag's end brings it back as slowly.
    FadeOptions options;
    options.Duration = toolsFadeDuration;
    UIUtils::Fade(*group, this, in ? FadeMode::FadeIn : FadeMode::FadeOut, options);
}

}  // namespace trelk
