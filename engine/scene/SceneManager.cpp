/*
 * Turns load requests into scene replacements, either at once or from RunPendingLoads when their
 * frame has come. Both routes end in LoadSceneNow, which empties the old scene and builds the new
 * one between the two scene events. Waiting work sits in two lists: _pendingLoads holds requests
 * due in a given frame, and _queuedLoads holds those that reach LoadSceneNow while _loading is
 * set. The outer LoadSceneNow call works through the second list before it returns.
 */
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
// An exception_ptr gives no access to its message, so the error is rethrown here to be caught by
// type.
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
    // During a load (a build function asking for the next scene) it is queued right after.
    if (_world.GetFrameLoop().InFrame() && !_loading) {
        const FramePhase phase = _world.GetFrameLoop().CurrentPhase();
        // This relies on FramePhase values rising in running order. Asked for in frame 10 before
        // Update, a load is due in frame 10; from Update onwards it is due in frame 11.
        const bool updateDone = static_cast<int>(phase) >= static_cast<int>(FramePhase::Update);
        _pendingLoads.push_back({name, nullptr, Time::FrameCount() + (updateDone ? 1 : 0)});
        return;
    }
    LoadSceneNow(name, build, nullptr);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
    if (!SceneRegistry::Contains(name)) {
        throw SceneNotFoundError(name);
    }
    auto operation = std::make_shared<AsyncOperation>(name);
    _pendingLoads.push_back({name, operation, Time::FrameCount() + 1});
    return operation;
}

Scene& SceneManager::GetActiveScene() const {
    return _world.ActiveScene();
}

void SceneManager::RunPendingLoads() {
    if (_pendingLoads.empty()) {
        return;
    }
    int64_t frame = Time::FrameCount();
    std::vector<PendingLoad> ready;
    std::vector<PendingLoad> waiting;
    for (auto& load : _pendingLoads) {
        (load.dueFrame <= frame ? ready : waiting).push_back(std::move(load));
    }
    // The list is replaced before the first load runs, because a build function or callback may
    // add requests to it. Those go into the new list and wait for a later call, while the loop
    // below walks its own vector.
    _pendingLoads = std::move(waiting);
    for (auto& load : ready) {
        SceneRegistry::Build build;
        try {
            // The name is looked up again here, so a definition replaced since the request is the
            // one that gets built.
            build = SceneRegistry::Get(load.name);
        } catch (const SceneNotFoundError& error) {
            // Unregistered between the request and its frame.
            Log::Error("[SceneManager] {}", error.what());
            if (load.operation) {
                load.operation->Complete(error.what());
            }
            continue;
        }
        if (load.operation) {
            // No try is needed for a failing build here: with an operation, LoadSceneNow reports
            // the error through it instead of rethrowing.
            LoadSceneNow(load.name, build, load.operation);
            continue;
        }
        try {
            LoadSceneNow(load.name, build, nullptr);
        } catch (...) {
            // Logged by the load; nobody waits on a synchronous load asked for during a frame.
        }
    }
}

void SceneManager::LoadSceneNow(const std::string& name, const std::function<void(Scene&)>& build,
                                const std::shared_ptr<AsyncOperation>& operation) {
    if (_loading) {
        _queuedLoads.push_back({name, build, operation});
        return;
    }
    {
        // Destroyed objects stay in memory until the load is over: callbacks of the old scene may
        // still be on the stack.
        struct LoadingScope {
            SceneManager& manager;
            World::BusyScope busy;
            explicit LoadingScope(SceneManager& m) : manager(m), busy(m._world) {
                manager._loading = true;
            }
            // This body runs before the member `busy` is destroyed, so _loading is already false
            // when the busy scope ends.
            ~LoadingScope() { manager._loading = false; }
            LoadingScope(const LoadingScope&) = delete;
            LoadingScope& operator=(const LoadingScope&) = delete;
        };
        LoadingScope scope(*this);
        Scene& old = _world.ActiveScene();
        _sceneUnloaded.Raise(old);
        Unload(old);
        Scene& scene = _world.ReplaceActiveScene(name);

        std::string error;
        std::exception_ptr failure;
        try {
            build(scene);
        } catch (const std::exception& e) {
            error = e.what();
            failure = std::current_exception();
        } catch (...) {
            error = "a non-standard exception";
            failure = std::current_exception();
        }
        // With an operation, the load carries on after a failure: the partly built scene is still
        // announced and the operation completes with the error text. Without one, the exception
        // leaves here and SceneLoaded is not raised.
        if (failure) {
            Log::Error("[SceneManager] Building scene '{}' failed: {}", name, error);
            if (!operation) {
                if (!_queuedLoads.empty()) {
                    Log::Warning(
                        "[SceneManager] {} load(s) asked for while building '{}' are dropped",
                        _queuedLoads.size(), name);
                    _queuedLoads.clear();
                }
                std::rethrow_exception(failure);
            }
        }
        _sceneLoaded.Raise(_world.ActiveScene());
        if (operation) {
            operation->Complete(error);
        }
    }
    // The scope above must have ended by now, or LoadSceneNow would put each entry straight back
    // into the queue. An entry is moved out and erased before it runs, because the nested call
    // works through the rest of the queue itself.
    while (!_queuedLoads.empty() && !_loading) {
        QueuedLoad next = std::move(_queuedLoads.front());
        _queuedLoads.erase(_queuedLoads.begin());
        LoadSceneNow(next.name, next.build, next.operation);
    }
    _world.ReleaseIfIdle();
}

void SceneManager::Unload(Scene& scene) {
    const int left = _world.UnloadScene(scene);
    if (left > 0) {
        Log::Error(
            "[SceneManager] Callbacks kept creating objects in '{}' while it unloaded; {} left "
            "behind",
            scene.Name(), left);
    }
}

}  // namespace engine
