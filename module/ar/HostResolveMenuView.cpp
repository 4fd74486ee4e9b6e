#include "module/ar/HostResolveMenuView.h"

#include "engine/di/Resolver.h"
#include "engine/ui/Button.h"
#include "module/ar/SurfaceCreationPrototypeManager.h"

namespace trelk {

HostResolveMenuView::~HostResolveMenuView() = default;

void HostResolveMenuView::SetElements(engine::Button* resolveButton,
                                      engine::Button* clearHostedDataButton) {
    _resolveButton = resolveButton;
    _clearHostedDataButton = clearHostedDataButton;
}

void HostResolveMenuView::Inject(engine::Resolver& resolver) {
    _surfaceCreationPrototypeManager = &resolver.Resolve<SurfaceCreationPrototypeManager>();
    if (_showListener == 0) {
        _showListener = View().onShowStarted.AddListener([this] { UpdateResolveButtonState(); });
    }
    if (engine::Button* clear = _clearHostedDataButton.Get();
        clear != nullptr && _clearListener == 0) {
        _clearListener = clear->onClick.AddListener([this] { ClearHostedData(); });
    }
    UpdateResolveButtonState();
}

void HostResolveMenuView::UpdateResolveButtonState() {
    if (engine::Button* resolve = _resolveButton.Get();
        resolve != nullptr && _surfaceCreationPrototypeManager != nullptr) {
        resolve->SetInteractable(!_surfaceCreationPrototypeManager->CloudAnchorId().empty());
    }
}

void HostResolveMenuView::ClearHostedData() {
    if (_surfaceCreationPrototypeManager == nullptr) {
        return;
    }
    _surfaceCreationPrototypeManager->ClearHostedData();
    UpdateResolveButtonState();
}

void HostResolveMenuView::OnDestroy() {
    if (engine::View* view = ViewHandle().Get()) {
        view->onShowStarted.RemoveListener(_showListener);
    }
    if (engine::Button* clear = _clearHostedDataButton.Get()) {
        clear->onClick.RemoveListener(_clearListener);
    }
}

}  // namespace trelk
