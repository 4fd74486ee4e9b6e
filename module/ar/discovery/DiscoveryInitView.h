#pragma once
// The discovery scene's start view: the app start view (token check, session reset, flow graph),
// whose completion first fetches the trelk to discover, as a fire-and-forget task:
//   1. DownloadSprayData: GET the record of ActiveTrelkId (AppSettings.TestSprayID when no id
//      was set at all; an empty id is used as it is) and keep it as ActiveTrelkDetails;
//   2. DownloadTemplateContentAsync: when the record holds template stickers, download the
//      catalogue dependencies of all their runtime keys in one request (none otherwise);
//   3. the start view's own completion: "AppInitComplete" and AppInitViewHiddenSignal, which
//      start resolving.
// A failure in step 1 or 2 (no answer, a refusal, a record the catalogue cannot supply) shows the
// popup "ErrorDownloadingSprayDataPopup", whose answer leaves the module, and stops: the scene
// stays on this view and nothing of the trelk is built.

#include "engine/async/Task.h"
#include "module/ui/AppInitView.h"

#include <string>
#include <vector>

namespace trelk {

struct AppSettings;
struct TrelkData;
class NetworkingManager;
class TrelkDataManager;

class DiscoveryInitView final : public AppInitView {
public:
    // The start view's collaborators, and NetworkingManager, TrelkDataManager and AppSettings
    // (required) and the asset catalogue (when bound).
    void Inject(engine::Resolver& resolver) override;

    // Steps 1 to 3 above.
    [[nodiscard]] engine::Task<void> InitialiseTrelkDataAsync();
    // True when the record arrived and is now ActiveTrelkDetails.
    [[nodiscard]] engine::Task<bool> DownloadSprayData();
    // True when there was nothing to download or the download succeeded.
    [[nodiscard]] engine::Task<bool> DownloadTemplateContentAsync();

    // The runtime keys of a record's template stickers, each once, in the record's order;
    // stickers whose key is not a text are left out (they cannot name a catalogue entry).
    [[nodiscard]] static std::vector<std::string> TemplateRuntimeKeys(const TrelkData& record);

    // True once a flow has finished all three steps.
    [[nodiscard]] bool IsTrelkDataReady() const { return _trelkDataReady; }

protected:
    void OnAppInitComplete() override;

private:
    void ShowDownloadErrorPopup();

    NetworkingManager* _networkingManager = nullptr;
    TrelkDataManager* _trelkDataManager = nullptr;
    const AppSettings* _settings = nullptr;
    engine::AssetCatalog* _assetManager = nullptr;
    bool _trelkDataReady = false;
};

}  // namespace trelk
