/*
 * Turns a click into a scene load through the injected loader; injection has to come before the
 * first click, since an uninjected button only logs an error.
 */
#include "module/ui/LoadSceneButton.h"

#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "module/core/SceneLoader.h"

#include <exception>

namespace trelk {

namespace {
const engine::Logger LoadSceneButtonLog("LoadSceneButton");
}

void LoadSceneButton::Inject(engine::Resolver& resolver) {
    _sceneLoader = &resolver.Resolve<SceneLoader>();
}

void LoadSceneButton::HandleButtonClick() {
    if (_sceneLoader == nullptr) {
        LoadSceneButtonLog.Error("Cannot load {}: the button was never injected", sceneName);
        return;
    }
    if (loadAsynchronously) {
        // This catch covers only what is thrown while the task is made and handed over. A failure
        // later in the load stays with the task, which Forget holds under the given label.
        try {
            engine::Forget(_sceneLoader->LoadSceneAsync(sceneName), "LoadSceneButton");
        } catch (const std::exception& error) {
            LoadSceneButtonLog.Error("Could not load {}: {}", sceneName, error.what());
        }
        return;
    }
    try {
        _sceneLoader->LoadScene(sceneName);
    } catch (const std::exception& error) {
        LoadSceneButtonLog.Error("Could not load {}: {}", sceneName, error.what());
    }
}

}  // namespace trelk
