#pragma once
// The screen once the trelk has been found and rebuilt: the photo button (which opens the photo
// capture), the like toggle, and the charity panel with its tips and the donate button. Donating
// opens the charity's address in the system browser and registers the donation on the backend.
//
// A view component; its parts are scene data given with SetElements, its collaborators come from
// the scene's context. Main thread.

#include "engine/base/Connection.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Handle.h"
#include "module/ui/BaseUIView.h"

namespace engine {
class Button;
class GameObject;
class Text;
}  // namespace engine

namespace platform {
class IBrowser;
}

namespace trelk {

class ArAnalyticsManager;
class NetworkingManager;
class TrelkDataManager;

class TrelkDiscoveredView final : public BaseUIView, public engine::IInjectable {
public:
    TrelkDiscoveredView();

    // Scene data, before the view is first shown; any may be null. Connects the photo and donate
    // buttons.
    void SetElements(engine::Button* showPhotoCaptureButton, engine::GameObject* charityPanel,
                     engine::GameObject* charityTipsPanel, engine::Text* charityNameText,
                     engine::Button* donateButton);
    // TrelkDataManager and NetworkingManager (required); the analytics and the browser when bound.
    void Inject(engine::Resolver& resolver) override;

    // At the start of the show: with a record loaded, the charity panel and its tips are hidden
    // (and the charity's name is put into its text).
    void InitUI();
    void ShowCharityTipsUI(bool show);
    // Opens the charity's address in the browser, then registers the donation without waiting.
    // Without a charity (or its address) nothing opens and nothing is registered.
    void OnDonate();
    // Reports the photo tool and sends "EnablePhotoCapture" to the flow graph.
    void ShowPhotoCaptureView();

private:
    engine::Handle<engine::Button> _showPhotoCaptureButton;
    engine::Handle<engine::GameObject> _charityPanel;
    engine::Handle<engine::GameObject> _charityTipsPanel;
    engine::Handle<engine::Text> _charityNameText;
    engine::Handle<engine::Button> _donateButton;
    TrelkDataManager* _trelkDataManager = nullptr;
    ArAnalyticsManager* _arAnalyticsManager = nullptr;
    NetworkingManager* _networkingManager = nullptr;
    platform::IBrowser* _browser = nullptr;
    engine::Connection _showStartedListener;
    engine::Connection _photoListener;
    engine::Connection _donateListener;
};

}  // namespace trelk
