/*
 * Turns the app's requests about trelks into calls on the REST client and keeps that client's
 * bearer token current. A token signal from the bus passes straight through to the client's
 * default header, so requests made before the first signal carry no token from here. Calls join
 * the configured base address with an endpoint and return the client's task. Collect failures
 * reach the popup presenter through a small shared state that Dispose switches off.
 */
#include "module/networking/NetworkingManager.h"

#include "engine/base/log.h"
#include "module/networking/NetworkingEndpoints.h"
#include "module/networking/UrlText.h"
#include "module/records/BackendBodies.h"

namespace trelk {

namespace {
const engine::Logger NetworkingManagerLog("NetworkingManager");
}

NetworkingManager::NetworkingManager(ProjectConfigurationManager& configuration,
                                     JsonRestClient& restClient, engine::SignalBus& signalBus,
                                     IPopupPresenter* popups)
    : _configuration(configuration),
      _restClient(restClient),
      _signalBus(signalBus),
      _popupTarget(std::make_shared<PopupTarget>(PopupTarget{popups, false})) {
}

NetworkingManager::~NetworkingManager() {
    Dispose();
}

void NetworkingManager::Initialize() {
    _onToken = _signalBus.Subscribe<TrelkSignals::Networking::FirebaseAccessTokenRefreshedSignal>(
        this, &NetworkingManager::SetFirebaseToken);
    _subscribed = true;
}

// May be called repeatedly, and the destructor does so. The popup flag is set before the early
// return so that late failures stay silent even if Initialize never ran.
void NetworkingManager::Dispose() {
    _popupTarget->Disposed = true;
    if (!_subscribed) {
        return;
    }
    _signalBus.Unsubscribe<TrelkSignals::Networking::FirebaseAccessTokenRefreshedSignal>(
        this, &NetworkingManager::SetFirebaseToken);
    _subscribed = false;
}

void NetworkingManager::SetFirebaseToken(
    const TrelkSignals::Networking::FirebaseAccessTokenRefreshedSignal& signal) {
    _defaultAccessToken = signal.AccessToken;
    _restClient.SetDefaultAccessToken(_defaultAccessToken);
}

// Joined without a separator, so both parts must bring their own slashes. Read anew for each
// request, so a changed configuration applies from the next one.
std::string NetworkingManager::BaseUrl() const {
    const ProjectConfiguration& configuration = _configuration.CurrentConfiguration();
    return configuration.ServerAddress + configuration.ApiVersion;
}

engine::Task<std::optional<WebResponse<TrelkDetailData>>> NetworkingManager::GetTrelkData(
    const std::string& trelkId) {
    // The id is escaped because it becomes part of the path: "42" gives "posts/spray/42/". The
    // POST calls carry it in their JSON body and leave it as it is.
    std::string url = BaseUrl() + std::string(NetworkingEndpoints::EndpointSprayDetails) +
                      EscapePathSegment(trelkId) + "/";
    // The caller sees a failed download as a missing response; the callback has nothing to add.
    return _restClient.GetAsync<WebResponse<TrelkDetailData>>(std::move(url), {});
}

// Adding and removing send the same body and share one error callback; only the endpoint differs.
// An error status runs the callback yet completes the task normally, while a failure to send also
// fails the task.
engine::Task<void> NetworkingManager::CollectTrelk(const std::string& trelkId, bool isCollected) {
    const std::string_view endpoint = isCollected
                                          ? NetworkingEndpoints::EndpointCollectSpray
                                          : NetworkingEndpoints::EndpointRemoveSprayFromCollection;
    SprayCollectionRequest body;
    body.SprayId = trelkId;
    return _restClient.Post<SprayCollectionRequest, void>(BaseUrl() + std::string(endpoint), body,
                                                          CollectErrorCallback());
}

engine::Task<void> NetworkingManager::DonationFormCreate(const std::string& trelkId,
                                                         std::int32_t charityId) {
    DonateCreateForm form;
    form.TrelkId = trelkId;
    form.CharityId = charityId;
    return _restClient.Post<DonateCreateForm, void>(
        BaseUrl() + std::string(NetworkingEndpoints::EndpointDonationFormCreate), form, {});
}

RestErrorCallback NetworkingManager::CollectErrorCallback() const {
    // Captures the shared target instead of the manager, since an answer can arrive after the
    // manager is destroyed. Message and code are ignored: one popup stands for every kind of
    // failure.
    return [target = _popupTarget](const std::string& /*message*/, std::int32_t /*code*/) {
        // Tested before Presenter is touched, as the presenter may be gone once the manager is
        // disposed.
        if (target->Disposed) {
            return;
        }
        if (target->Presenter == nullptr) {
            NetworkingManagerLog.Error(
                "Collecting a trelk failed and no popup presenter is bound to show "
                "ErrorCollectingTrelk");
            return;
        }
        target->Presenter->ShowPopup(TrelkConstants::PopupName::ErrorCollectingTrelk);
    };
}

}  // namespace trelk
