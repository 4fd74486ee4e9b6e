#pragma once
// The like control of a discovered trelk: it shows whether the user has the trelk in their
// collection (ActiveTrelkDetails.IsCollected) when the trelk is discovered and whenever it is
// enabled, and a change by the user collects or un-collects it on the backend, with a popup
// saying which. The backend's failure has its own popup (NetworkingManager's).
//
// A component beside an engine::Toggle (scene data, given with SetToggle); its collaborators come
// from the scene's context. Main thread.

#include "engine/base/Connection.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "module/core/TrelkSignals.h"

namespace engine {
class SignalBus;
class Toggle;
}  // namespace engine

namespace trelk {

class AppController;
class ArAnalyticsManager;
class NetworkingManager;
class TrelkDataManager;

class LikeSprayToggle final : public engine::Component, public engine::IInjectable {
public:
    // Listens to the toggle's changes.
    void SetToggle(engine::Toggle* toggle);
    // The event bus, NetworkingManager, TrelkDataManager and AppController (required), the
    // analytics when bound. Listens to TrelkDiscoveredSignal.
    void Inject(engine::Resolver& resolver) override;

    // Shows IsCollected without raising a change.
    void UpdateLikeToggleStatus();
    void OnToggleValueChanged(bool isOn);

protected:
    void OnEnable() override;

private:
    void OnTrelkDiscovered(const TrelkSignals::Trelks::TrelkDiscoveredSignal& signal);

    engine::Handle<engine::Toggle> _toggle;
    engine::SignalBus* _signalBus = nullptr;
    NetworkingManager* _networkingManager = nullptr;
    TrelkDataManager* _trelkDataManager = nullptr;
    ArAnalyticsManager* _arAnalyticsManager = nullptr;
    AppController* _appController = nullptr;
    engine::Connection _toggleListener;
    engine::Connection _discoveredListener;
};

}  // namespace trelk
