/*
 * Runs the free-placement view's work from two view events. Showing sets up the planes and the
 * focal target, then starts a coroutine that checks the catalogue, downloads if needed and ends in
 * CompleteContentCheck, which fades the panel out and loads the buttons. Hiding switches the plane
 * settings back, locks the target and unloads the buttons. Inject has to come before the first
 * show for the planes, the target and the download check to take part.
 */
#include "module/creation/TemplateFreePlacementView.h"

#include "engine/assets/AssetCatalog.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "module/ar/ARFocalTarget.h"
#include "module/ar/ArSessionHelper.h"
#include "module/core/TrelkUtils.h"
#include "module/ui/UIUtils.h"

namespace trelk {

namespace {

const engine::Logger TemplateFreePlacementViewLog("TemplateFreePlacementView");

}  // namespace

TemplateFreePlacementView::TemplateFreePlacementView() {
    // Subscribed at construction, before Inject can have run, which is why the handlers test the
    // injected pointers.
    _showListener = View().onShowStarted.Subscribe([this] { OnShowStarted(); });
    _hideListener = View().onHideStarted.Subscribe([this] { OnHideStarted(); });
}

TemplateFreePlacementView::~TemplateFreePlacementView() = default;

void TemplateFreePlacementView::Inject(engine::Resolver& resolver) {
    _arSessionHelper = resolver.TryResolve<ArSessionHelper>();
    _focalTarget = resolver.TryResolve<ARFocalTarget>();
    // Resolve, not TryResolve: the catalogue is required, while the two above may be missing.
    _catalog = &resolver.Resolve<engine::AssetCatalog>();
}

void TemplateFreePlacementView::OnShowStarted() {
    if (_arSessionHelper != nullptr) {
        _arSessionHelper->TogglePlaneRendering(false);
        _arSessionHelper->EnableARPlanes(true, false);
    }
    if (_focalTarget != nullptr) {
        // Read before SetFocalState, which may change which state object is active. With no active
        // object the earlier value stays, which is zero at first.
        if (engine::GameObject* state = _focalTarget->CurrentActiveStateObject()) {
            focalTargetLockedPos = state->GetTransform().Position();
        }
        _focalTarget->SetFocalState(FocalTargetState::Finding);
    }
    // Not awaited, so the view goes on showing while the check runs.
    engine::Forget(CheckContentAsync(), "TemplateFreePlacementView");
}

engine::Task<void> TemplateFreePlacementView::CheckContentAsync() {
    // Tested after each wait: the view may be destroyed while an operation runs, and then no
    // member may be touched.
    const engine::Handle<TemplateFreePlacementView> self(this);
    _checking = true;
    if (engine::CanvasGroup* panel = downloadingContentPanel.Get()) {
        UIUtils::Fade(*panel, this, FadeMode::FadeIn, {.Duration = PanelFadeDuration});
    }
    // With nothing to check against, the check ends at once and the buttons load without a
    // download.
    if (TrelkUtils::IsEditor() || _catalog == nullptr) {
        CompleteContentCheck();
        co_return;
    }
    // Local copies, so the steps below all work with the same catalogue and labels even if
    // contentToDownload changes during a wait.
    engine::AssetCatalog* catalog = _catalog;
    const std::vector<std::string> labels = contentToDownload;
    bool download = false;
    const engine::AssetOperation<std::vector<std::string>> updates =
        catalog->CheckForCatalogUpdates();
    co_await updates;
    if (!self) {
        co_return;
    }
    if (!updates.Succeeded()) {
        TemplateFreePlacementViewLog.Warning("Could not check for catalog updates: {}",
                                             updates.Error());
    }
    if (!updates.Result().empty()) {
        TemplateFreePlacementViewLog.Info("Catalog updates available: {}", updates.Result().size());
        const engine::AssetOperation<std::vector<std::string>> updating = catalog->UpdateCatalogs();
        co_await updating;
        if (!self) {
            co_return;
        }
        if (!updating.Succeeded()) {
            TemplateFreePlacementViewLog.Warning("Could not update the catalogs: {}",
                                                 updating.Error());
        }
        // Pending updates lead to the download step without asking IsCached, also when applying
        // them failed.
        download = true;
    } else {
        TemplateFreePlacementViewLog.Info("No catalog updates available");
        const engine::AssetOperation<bool> cached = catalog->IsCached(labels);
        co_await cached;
        if (!self) {
            co_return;
        }
        // Labels that are already cached make this false, so the download is skipped and the
        // buttons load straight away.
        download = !cached.Result();
    }
    if (download) {
        const engine::AssetOperation<engine::DownloadReport> downloading =
            catalog->DownloadDependencies(labels);
        co_await downloading;
        if (!self) {
            co_return;
        }
        // A failed download is only logged. The check still completes, so the panel goes away and
        // the buttons are requested all the same.
        if (!downloading.Succeeded()) {
            TemplateFreePlacementViewLog.Error("Could not download the template content: {}",
                                               downloading.Error());
        } else {
            TemplateFreePlacementViewLog.Info("Downloaded {} bundles ({} bytes)",
                                              downloading.Result().BundlesDownloaded,
                                              downloading.Result().BytesDownloaded);
        }
    }
    CompleteContentCheck();
}

// The shared end of the early exit and the full run, so neither leaves the panel up or the flag
// set.
void TemplateFreePlacementView::CompleteContentCheck() {
    _checking = false;
    if (engine::CanvasGroup* panel = downloadingContentPanel.Get()) {
        UIUtils::Fade(*panel, this, FadeMode::FadeOut,
                      {.Duration = PanelFadeDuration, .DisableObjectOnFadeOut = true});
    }
    if (DynamicTemplateButtonsLoader* loader = buttonsLoader.Get()) {
        loader->LoadDynamicContentButtons();
    }
}

void TemplateFreePlacementView::OnHideStarted() {
    // Mirrors OnShowStarted with each flag inverted: false and (true, false) there, true and
    // (false, true) here. A change to one side needs the matching change on the other.
    if (_arSessionHelper != nullptr) {
        _arSessionHelper->TogglePlaneRendering(true);
        _arSessionHelper->EnableARPlanes(false, true);
    }
    if (_focalTarget != nullptr) {
        _focalTarget->LockInPlace();
        if (engine::GameObject* state = _focalTarget->CurrentActiveStateObject()) {
            state->GetTransform().SetLocalPosition(focalTargetLockedPos);
        }
    }
    // Counterpart of the load in CompleteContentCheck, so the next show requests the buttons anew.
    if (DynamicTemplateButtonsLoader* loader = buttonsLoader.Get()) {
        loader->UnloadContent();
    }
}

}  // namespace trelk
