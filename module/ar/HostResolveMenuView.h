#pragma once
// The prototype scene's menu: resolving is offered only while a cloud anchor id is stored (the
// resolve button's interactable state is refreshed when the view is wired and whenever it starts
// to show), and the clear button forgets the stored creation. Going to the hosting and resolving
// views is the scene's own navigation.

#include "engine/di/IInjectable.h"
#include "engine/scene/Handle.h"
#include "module/ui/BaseUIView.h"

#include <cstdint>

namespace engine {
class Button;
}

namespace trelk {

class SurfaceCreationPrototypeManager;

class HostResolveMenuView final : public BaseUIView, public engine::IInjectable {
public:
    HostResolveMenuView() = default;
    ~HostResolveMenuView() override;

    // The scene's content, given before the view is wired.
    void SetElements(engine::Button* resolveButton, engine::Button* clearHostedDataButton);
    // SurfaceCreationPrototypeManager (required).
    void Inject(engine::Resolver& resolver) override;

    void UpdateResolveButtonState();
    void ClearHostedData();

protected:
    void OnDestroy() override;

private:
    engine::Handle<engine::Button> _resolveButton;
    engine::Handle<engine::Button> _clearHostedDataButton;
    SurfaceCreationPrototypeManager* _surfaceCreationPrototypeManager = nullptr;
    engine::Connection _showListener;
    engine::Connection _clearListener;
};

}  // namespace trelk
