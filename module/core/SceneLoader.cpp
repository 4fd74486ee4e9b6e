#include "module/core/SceneLoader.h"

#include "engine/async/Awaitables.h"
#include "engine/scene/Scene.h"

namespace trelk {

SceneLoadError::SceneLoadError(const std::string& sceneName, const std::string& error)
    : std::runtime_error("Loading scene '" + sceneName + "' failed: " + error) {
}

void SceneLoader::LoadScene(const std::string& name) {
    _manager.LoadScene(name);
}

engine::Task<void> SceneLoader::LoadSceneAsync(std::string name) {
    std::shared_ptr<engine::AsyncOperation> operation = _manager.LoadSceneAsync(name);
    co_await engine::WaitUntil([operation] { return operation->isDone(); });
    if (!operation->error().empty()) {
        throw SceneLoadError(name, operation->error());
    }
}

const std::string& SceneLoader::ActiveSceneName() const {
    return _manager.GetActiveScene().name();
}

}  // namespace trelk
