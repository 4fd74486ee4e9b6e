/*
 * Keeps the resolve button in step with the prototype manager's stored cloud anchor id and passes
 * clear clicks to that manager. Inject subscribes to the view and the clear button, and both paths
 * end in UpdateResolveButtonState.
 */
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
    // The connection checks keep a second Inject from subscribing twice.
    if (!_showListener.IsConnected()) {
        _showListener = View().onShowStarted.Subscribe([this] { UpdateResolveButtonState(); });
    }
    if (engine::Button* clear = _clearHostedDataButton.Get();
        clear != nullptr && !_clearListener.IsConnected()) {
        _clearListener = clear->onClick.Subscribe([this] { ClearHostedData(); });
    }
    // The view may already be showing when it is wired, so the button is set once here without
    // waiting for the next show.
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
    // Clearing can empty the stored id while the menu stays open, so the button is refreshed at
    // once.
    UpdateResolveButtonState();
}

void HostResolveMenuView::OnDestroy() {
    // Both callbacks capture this, so they must be disconnected before the view goes.
    _showListener.Release();
    _clearListener.Release();
}

}  // namespace trelk
