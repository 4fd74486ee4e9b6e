#include "engine/scene/SceneManager.h"

#include "engine/base/FrameLoop.h"
#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/scene/World.h"

#include <exception>

namespace engine {

namespace {
void LogSceneHandlerError(const std::exception_ptr& error, Scene& scene) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        Log::Error("[SceneManager] A callback for scene '{}' threw: {}", scene.Name(), e.what());
    } catch (...) {
        Log::Error("[SceneManager] A callback for scene '{}' threw a non-standard exception",
                   scene.Name());
    }
}
}  // namespace

SceneManager::SceneManager(World& world)
    : _world(world), _sceneLoaded(&LogSceneHandlerError), _sceneUnloaded(&LogSceneHandlerError) {
}

void SceneManager::LoadScene(const std::string& name) {
    SceneRegistry::Build build = SceneRegistry::Get(name);
    // During a load (a build function asking for the next scene) the World queues it right after.
    if (_world.GetFrameLoop().InFrame() && !_world._loading) {
        const FramePhase phase = _world.GetFrameLoop().CurrentPhase();
        const bool updateDone = static_cast<int>(phase) >= static_cast<int>(FramePhase::Update);
        _world._pendingLoads.push_back({name, nullptr, Time::FrameCount() + (updateDone ? 1 : 0)});
        return;
    }
    _world.LoadSceneNow(name, build, nullptr);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
    if (!SceneRegistry::Contains(name)) {
        throw SceneNotFoundError(name);
    }
    auto operation = std::make_shared<AsyncOperation>(name);
    _world._pendingLoads.push_back({name, operation, Time::FrameCount() + 1});
    return operation;
}

Scene& SceneManager::GetActiveScene() const {
    return _world.ActiveScene();
}

}  // namespace engine
