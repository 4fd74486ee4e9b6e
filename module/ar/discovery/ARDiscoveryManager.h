#pragma once
// The discovery scene's flow once the start view has downloaded the trelk: it asks the cloud
// anchor manager to resolve the record's cloud anchor, and on success rebuilds the record's
// content under the resolved anchor; a failure offers the discovery failure popup (retry or
// exit). Resolving starts on AppInitViewHiddenSignal and again on StartResolvingSignal (the
// popup's retry); the time to resolve is measured from the latest start.
//
// A record published without a cloud anchor id cannot be resolved; rather than leaving the
// scanning view up for ever (the anchor manager answers an empty id with no signal at all), the
// failure popup says so.
//
// One per discovery scene; the scene's context creates, initialises and disposes it. It owns no
// scene objects: the rebuilt content system belongs to the scene, under the cloud anchor object.
// Tasks it starts stop quietly when it has been disposed. Main thread only.

#include "engine/async/Task.h"
#include "engine/base/Connection.h"
#include "engine/di/Lifecycle.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/Handle.h"
#include "module/core/TrelkSignals.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class Transform;
}

namespace trelk {

class AppController;
class ArAnalyticsManager;
class ArSessionHelper;
class IPersistentCloudAnchorsManager;
class ITrelkContentSystemGenerator;
class TrelkContentSystem;
class TrelkDataManager;

class ARDiscoveryManager final : public engine::IInitializable, public engine::IDisposable {
public:
    // The popup's message when resolving starts without a record.
    static constexpr const char* NoRecordMessage = "Could not resolve Trelk";
    // The popup's message for a record without a cloud anchor id.
    static constexpr const char* NoCloudAnchorMessage =
        "Could not resolve Trelk: it was published without a cloud anchor";

    ARDiscoveryManager(engine::SignalBus& signalBus, TrelkDataManager& trelkDataManager,
                       IPersistentCloudAnchorsManager& persistentCloudAnchorsManager,
                       ITrelkContentSystemGenerator& trelkContentSystemGenerator,
                       AppController& appController, ArAnalyticsManager& arAnalyticsManager,
                       ArSessionHelper& arSessionHelper);
    ~ARDiscoveryManager() override;
    ARDiscoveryManager(const ARDiscoveryManager&) = delete;
    ARDiscoveryManager& operator=(const ARDiscoveryManager&) = delete;

    // Subscribes to the start and resolve signals, puts the app in Discovery mode and resets the
    // AR session.
    void Initialize() override;
    void Dispose() override;

    // Starts StartResolvingTrelkAsync without waiting.
    void StartResolvingTrelk();
    // On the main thread: without a record the failure popup ("Could not resolve Trelk"); without
    // a cloud anchor id the failure popup saying so; otherwise notes the time and asks the
    // manager to resolve the record's cloud anchor id.
    [[nodiscard]] engine::Task<void> StartResolvingTrelkAsync();

    void OnCloudAnchorResolvedSuccess(
        const TrelkSignals::CloudAnchors::CloudAnchorResolveSuccessSignal& signal);
    // Generates a new content system, puts it at the anchor as its child (scale 1) and rebuilds
    // the active record in it. Nothing happens when the anchor is gone before the system exists.
    [[nodiscard]] engine::Task<void> ProcessTrelkSystemGeneration(
        engine::Handle<engine::Transform> anchor);
    void OnCloudAnchorResolveFailure(
        const TrelkSignals::CloudAnchors::CloudAnchorResolveFailureSignal& signal);
    // Shows "DiscoveryFailurePopup" with `message` as it is (not translated); an error line when
    // the scene has no such popup.
    void ShowDiscoveryErrorPopup(const std::string& message);

    // The rebuilt content system; empty until a resolve has generated one.
    [[nodiscard]] engine::Handle<TrelkContentSystem> GetTrelkContentSystem() const {
        return _trelkContentSystem;
    }
    // Seconds since the app started (real time) when the latest resolve started; 0 before one.
    [[nodiscard]] float StartResolvingStartTime() const { return _startResolvingStartTime; }

private:
    void OnAppInitViewHidden(const TrelkSignals::Core::AppInitViewHiddenSignal& signal);
    void OnStartResolving(const TrelkSignals::Core::StartResolvingSignal& signal);

    engine::SignalBus& _signalBus;
    TrelkDataManager& _trelkDataManager;
    IPersistentCloudAnchorsManager& _persistentCloudAnchorsManager;
    ITrelkContentSystemGenerator& _trelkContentSystemGenerator;
    AppController& _appController;
    ArAnalyticsManager& _arAnalyticsManager;
    ArSessionHelper& _arSessionHelper;
    float _startResolvingStartTime = 0.0f;
    engine::Handle<TrelkContentSystem> _trelkContentSystem;
    std::vector<engine::Connection> _subscriptions;
    // Expires with the manager's disposal; its tasks check it after every wait.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace trelk
