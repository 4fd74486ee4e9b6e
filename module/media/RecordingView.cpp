#include "module/media/RecordingView.h"

#include "engine/di/Resolver.h"
#include "engine/scene/GameObject.h"
#include "module/ar/ARFocalTarget.h"

namespace trelk {

// Listening from creation: the view's object starts hidden, and Awake waits for it to show.
RecordingView::RecordingView() {
    _showListener = View().onShowStarted.AddListener([this] { SetFocalTargetVisible(false); });
    _hideListener = View().onHideStarted.AddListener([this] { SetFocalTargetVisible(true); });
}

void RecordingView::Inject(engine::Resolver& resolver) {
    SetFocalTarget(resolver.TryResolve<ARFocalTarget>());
}

void RecordingView::SetFocalTarget(ARFocalTarget* focalTarget) {
    _arFocalTarget = focalTarget;
}

void RecordingView::SetFocalTargetVisible(bool visible) {
    if (ARFocalTarget* target = _arFocalTarget.Get()) {
        target->GetGameObject().SetActive(visible);
    }
}

void RecordingView::OnDestroy() {
    if (engine::View* view = ViewHandle().Get()) {
        view->onShowStarted.RemoveListener(_showListener);
        view->onHideStarted.RemoveListener(_hideListener);
    }
}

}  // namespace trelk
