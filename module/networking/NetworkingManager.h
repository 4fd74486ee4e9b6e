#pragma once
// The module's three backend calls (download a trelk, collect or un-collect it, register a
// donation) and the auth token they carry. App-wide; owns nothing but the last token.
//
// - The host's token (FirebaseAccessTokenRefreshedSignal) becomes the bearer header of every
//   later request; before one arrives requests carry no Authorization. It is a secret: never
//   logged, and `DefaultAccessToken` is for emptiness checks only.
// - Addresses are BaseUrl + an endpoint of NetworkingEndpoints. A trelk id from outside is put
//   into the download path as one escaped segment, so it cannot reach another path.
// - A failed collect (any status outside 200..299, or no answer) shows the popup
//   "ErrorCollectingTrelk" once; download and donation failures show nothing.

#include "engine/async/Task.h"
#include "engine/base/Connection.h"
#include "engine/di/Lifecycle.h"
#include "engine/di/SignalBus.h"
#include "module/core/ProjectConfigurationManager.h"
#include "module/core/TrelkSignals.h"
#include "module/networking/IPopupPresenter.h"
#include "module/networking/JsonRestClient.h"
#include "module/records/TrelkData.h"
#include "module/records/WebResponse.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace trelk {

class NetworkingManager final : public engine::IInitializable, public engine::IDisposable {
public:
    // `popups` may be null: a failed collect is then an error line instead of a popup.
    // The collaborators outlive the manager; requests in flight do not need it to.
    NetworkingManager(ProjectConfigurationManager& configuration, JsonRestClient& restClient,
                      engine::SignalBus& signalBus, IPopupPresenter* popups);
    ~NetworkingManager() override;
    NetworkingManager(const NetworkingManager&) = delete;
    NetworkingManager& operator=(const NetworkingManager&) = delete;

    // Subscribes SetFirebaseToken to FirebaseAccessTokenRefreshedSignal.
    void Initialize() override;
    // Unsubscribes; failures of requests still in flight show no popup any more.
    void Dispose() override;

    void SetFirebaseToken(
        const TrelkSignals::Networking::FirebaseAccessTokenRefreshedSignal& signal);

    // The last token received; empty before one arrives.
    [[nodiscard]] const std::string& DefaultAccessToken() const { return _defaultAccessToken; }

    // ServerAddress followed by ApiVersion of the current project configuration.
    [[nodiscard]] std::string BaseUrl() const;

    // GET BaseUrl + "posts/spray/" + id + "/". Nothing for a status outside 200..299 or an empty
    // body; fails for no answer or a body that is not the envelope.
    [[nodiscard]] engine::Task<std::optional<WebResponse<TrelkDetailData>>> GetTrelkData(
        const std::string& trelkId);

    // POST {"spray_id": id} to "posts/collection/create/" (collect) or "posts/collection/delete/"
    // (un-collect). Any 2xx answer will do; its body is not read. Fails for no answer.
    [[nodiscard]] engine::Task<void> CollectTrelk(const std::string& trelkId, bool isCollected);

    // POST {"sprayId": id, "charityId": n} to "posts/donation-form/create/". Any answer will do;
    // fails for no answer.
    [[nodiscard]] engine::Task<void> DonationFormCreate(const std::string& trelkId,
                                                        std::int32_t charityId);

private:
    // Where a failed collect shows its popup; shared with the requests in flight.
    struct PopupTarget {
        IPopupPresenter* Presenter = nullptr;
        bool Disposed = false;
    };

    [[nodiscard]] RestErrorCallback CollectErrorCallback() const;

    ProjectConfigurationManager& _configuration;
    JsonRestClient& _restClient;
    engine::SignalBus& _signalBus;
    engine::Connection _onToken;
    std::shared_ptr<PopupTarget> _popupTarget;
    std::string _defaultAccessToken;
    bool _subscribed = false;
};

}  // namespace trelk
