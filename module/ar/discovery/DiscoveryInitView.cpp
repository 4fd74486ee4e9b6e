/*
 * Runs the downloads that must finish before the discovery scene may start resolving. The base
 * view's completion starts one coroutine, which fetches the record, then reads the template keys
 * out of it and downloads their content, and only then hands control back to the base view. The
 * two download steps report through a bool, and each shows the popup itself before returning false
 * for a failure, so the caller just stops. The steps share no local data: the record passes from
 * the first to the second through TrelkDataManager.
 */
#include "module/ar/discovery/DiscoveryInitView.h"

#include "engine/assets/AssetCatalog.h"
#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "module/core/Settings.h"
#include "module/networking/NetworkingManager.h"
#include "module/networking/TrelkDataManager.h"
#include "module/ui/ViewShellPopups.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace trelk {

namespace {
const engine::Logger DiscoveryInitViewLog("DiscoveryInitView");
}

void DiscoveryInitView::Inject(engine::Resolver& resolver) {
    _networkingManager = &resolver.Resolve<NetworkingManager>();
    _trelkDataManager = &resolver.Resolve<TrelkDataManager>();
    _settings = &resolver.Resolve<AppSettings>();
    // May be null, which matters only for a record with template keys;
    // DownloadTemplateContentAsync checks it there.
    _assetManager = resolver.TryResolve<engine::AssetCatalog>();
    // Last: it may show the view, which may start the flow at once.
    AppInitView::Inject(resolver);
}

void DiscoveryInitView::OnAppInitComplete() {
    engine::Forget(InitialiseTrelkDataAsync(), "DiscoveryInitView");
}

engine::Task<void> DiscoveryInitView::InitialiseTrelkDataAsync() {
    // The view can be destroyed while the task waits, so the handle is tested after every co_await
    // before a member is touched.
    engine::Handle<DiscoveryInitView> self(this);
    co_await engine::SwitchToMainThread();
    if (!self) {
        co_return;
    }
    const bool downloaded = co_await DownloadSprayData();
    if (!self || !downloaded) {
        co_return;
    }
    const bool templatesReady = co_await DownloadTemplateContentAsync();
    if (!self || !templatesReady) {
        co_return;
    }
    co_await engine::SwitchToMainThread();
    if (!self) {
        co_return;
    }
    // Set before the base completion, so that whatever that call sets off already reads the flag
    // as true.
    _trelkDataReady = true;
    AppInitView::OnAppInitComplete();
}

engine::Task<bool> DiscoveryInitView::DownloadSprayData() {
    engine::Handle<DiscoveryInitView> self(this);
    // An empty id is the host's own choice and is asked for as it is; only a missing one is
    // replaced by the test id.
    const std::optional<std::string>& activeId = _trelkDataManager->ActiveTrelkId();
    // A copy, because activeId refers into the data manager and the active id could change while
    // the request is waiting.
    const std::string id = activeId ? *activeId : _settings->TestSprayID;
    std::optional<WebResponse<TrelkDetailData>> response;
    try {
        response = co_await _networkingManager->GetTrelkData(id);
    } catch (const std::exception& error) {
        // No answer, or an answer that is not a record: a failed download like any other.
        DiscoveryInitViewLog.Warning("The spray data request for Spray ID {} failed: {}", id,
                                     error.what());
    }
    // Placed after the try block so that it covers both an answer and an exception; the catch
    // block itself uses no member.
    if (!self) {
        co_return false;
    }
    if (!response) {
        DiscoveryInitViewLog.Error("Error downloading spray data for Spray ID: " + id);
        ShowDownloadErrorPopup();
        co_return false;
    }
    DiscoveryInitViewLog.Info("SprayData downloaded for Spray ID: " + id);
    // An answer without data stores null and still returns true; the next step then works from
    // whatever ActiveTrelk gives.
    _trelkDataManager->SetActiveTrelkDetails(
        response->Data ? std::make_shared<TrelkDetailData>(std::move(*response->Data)) : nullptr);
    co_return true;
}

std::vector<std::string> DiscoveryInitView::TemplateRuntimeKeys(const TrelkData& record) {
    std::vector<std::string> keys;
    if (!record.CustomContent.TemplateStickers) {
        return keys;
    }
    for (const Shared<TemplateSticker>& sticker : *record.CustomContent.TemplateStickers) {
        const std::optional<std::string> key = sticker->RuntimeKey.AsString();
        if (!key) {
            DiscoveryInitViewLog.Warning("A template sticker's RuntimeKey is not a text: {}",
                                         sticker->RuntimeKey.Text());
            continue;
        }
        // A linear search instead of a set keeps the record's order: stickers with keys A, B, A
        // give A, B.
        if (std::find(keys.begin(), keys.end(), *key) == keys.end()) {
            keys.push_back(*key);
        }
    }
    return keys;
}

engine::Task<bool> DiscoveryInitView::DownloadTemplateContentAsync() {
    engine::Handle<DiscoveryInitView> self(this);
    co_await engine::SwitchToMainThread();
    if (!self) {
        co_return false;
    }
    const TrelkData* record = _trelkDataManager->ActiveTrelk();
    std::vector<std::string> keys;
    if (record != nullptr) {
        keys = TemplateRuntimeKeys(*record);
    }
    // Reached without a record, without stickers, and also when no sticker had a text key.
    if (keys.empty()) {
        co_return true;
    }
    // Copied before the wait, so the log lines after it need not touch the record, which may have
    // been replaced by then.
    const std::string id = record->Id.value_or("");
    if (_assetManager == nullptr) {
        DiscoveryInitViewLog.Error(
            "Trelk {} needs template content and no asset catalogue is bound", id);
        ShowDownloadErrorPopup();
        co_return false;
    }
    // Kept in a local because the outcome, the error and the report are read from the operation
    // after the wait.
    const engine::AssetOperation<engine::DownloadReport> download =
        _assetManager->DownloadDependencies(keys);
    co_await download;
    if (!self) {
        co_return false;
    }
    // Without its templates the rebuild would fail after the anchor is found, half built.
    if (!download.Succeeded()) {
        DiscoveryInitViewLog.Error("Error downloading the template content of Spray ID {}: {}", id,
                                   download.Error());
        ShowDownloadErrorPopup();
        co_return false;
    }
    DiscoveryInitViewLog.Debug(
        fmt::format("Template content downloaded for Spray ID {}: {} bundles, {} bytes", id,
                    download.Result().BundlesDownloaded, download.Result().BytesDownloaded));
    co_return true;
}

void DiscoveryInitView::ShowDownloadErrorPopup() {
    (void)ViewShellPopups::Show(PopupName::ErrorDownloadingSprayDataPopup);
}

}  // namespace trelk
