#include "engine/scene/SceneManager.h"

#include "engine/base/FrameLoop.h"
#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/scene/World.h"

namespace engine {

SceneEvent::Id SceneEvent::Subscribe(Callback callback) {
    Id id = _nextId++;
    _entries.push_back({id, std::move(callback)});
    return id;
}

void SceneEvent::Unsubscribe(Id id) {
    std::erase_if(_entries, [id](const Entry& entry) { return entry.id == id; });
}

void SceneEvent::Fire(Scene& scene) const {
    std::vector<Entry> entries =
        _entries;  // subscriptions changed by a handler apply from the next fire
    for (const Entry& entry : entries) {
        try {
            entry.callback(scene);
        } catch (const std::exception& error) {
            Log::Error("[SceneManager] A callback for scene '{}' threw: {}", scene.Name(),
                       error.what());
        } catch (...) {
            Log::Error("[SceneManager] A callback for scene '{}' threw a non-standard exception",
                       scene.Name());
        }
    }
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

AsyncOperation::CompletedEvent& AsyncOperation::CompletedEvent::operator+=(Callback callback) {
    if (!callback) {
        return *this;
    }
    if (_owner->_done) {
        callback(*_owner);
    } else {
        _callbacks.push_back(std::move(callback));
    }
    return *this;
}

void AsyncOperation::Complete(std::string error) {
    _error = std::move(error);
    _done = true;
    std::vector<Callback> callbacks = std::move(completed._callbacks);
    completed._callbacks.clear();
    for (auto& callback : callbacks) {
        try {
            callback(*this);
        } catch (const std::exception& e) {
            Log::Error("[SceneManager] A completion handler for the load of '{}' threw: {}",
                       _sceneName, e.what());
        } catch (...) {
            Log::Error(
                "[SceneManager] A completion handler for the load of '{}' threw a non-standard "
                "exception",
                _sceneName);
        }
    }
}

}  // namespace engine
