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
    const std::shared_ptr<engine::AsyncOperation> operation = _manager.LoadSceneAsync(name);
    // The predicate holds a plain pointer: `operation` keeps the target alive for the whole
    // wait, and GCC 12 mishandles owning captures in temporaries of a co_await expression.
    const engine::AsyncOperation* pending = operation.get();
    auto isDone = [pending] { return pending->IsDone(); };
    co_await engine::WaitUntil(isDone);
    if (!operation->Error().empty()) {
        throw SceneLoadError(name, operation->Error());
    }
}

const std::string& SceneLoader::ActiveSceneName() const {
    return _manager.GetActiveScene().Name();
}

}  // namespace trelk
