#pragma once
// A button that loads a named scene (single mode), asynchronously when `loadAsynchronously` is
// set. A failed load (an unknown name, a scene whose build fails) is logged.

#include "engine/di/IInjectable.h"
#include "module/ui/BaseButtonBehaviour.h"

#include <string>

namespace trelk {

class SceneLoader;

class LoadSceneButton final : public BaseButtonBehaviour, public engine::IInjectable {
public:
    std::string sceneName;
    bool loadAsynchronously = false;

    // Takes the scene loader.
    void Inject(engine::Resolver& resolver) override;

protected:
    void HandleButtonClick() override;

private:
    SceneLoader* _sceneLoader = nullptr;
};

}  // namespace trelk
