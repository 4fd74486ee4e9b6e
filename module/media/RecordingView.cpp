/*
 * Ties the focal target's visibility to the view's show and hide events, through two listeners
 * held from construction to OnDestroy.
 */
#include "module/media/RecordingView.h"

#include "engine/di/Resolver.h"
#include "engine/scene/GameObject.h"
#include "module/ar/ARFocalTarget.h"

namespace trelk {

// Listening from creation: the view's object starts hidden, and Awake waits for it to show.
RecordingView::RecordingView() {
    _showListener = View().onShowStarted.Subscribe([this] { SetFocalTargetVisible(false); });
    _hideListener = View().onHideStarted.Subscribe([this] { SetFocalTargetVisible(true); });
}

void RecordingView::Inject(engine::Resolver& resolver) {
    SetFocalTarget(resolver.TryResolve<ARFocalTarget>());
}

void RecordingView::SetFocalTarget(ARFocalTarget* focalTarget) {
    _arFocalTarget = focalTarget;
}

void RecordingView::SetFocalTargetVisible(bool visible) {
    // No target, or one already destroyed, leaves nothing to switch.
    if (ARFocalTarget* target = _arFocalTarget.Get()) {
        target->GetGameObject().SetActive(visible);
    }
}

void RecordingView::OnDestroy() {
    // Both listeners capture `this`, so they must not outlive the view.
    _showListener.Release();
    _hideListener.Release();
}

}  // namespace trelk
