#pragma once
// Loads scenes by name, in single mode: the active scene is replaced. Owned by the World, which
// runs the loads that wait for a frame from its Update phase.
//
// A load: SceneUnloaded is raised for the old scene (services of its context dispose here), the old
// scene's objects are destroyed (OnDisable, OnDestroy), the new scene is created and made active,
// its build function runs, then SceneLoaded is raised. Objects kept with DontDestroyOnLoad survive.
// A load asked for while another load runs (from a build function or a callback) is performed
// right after that one finishes.

#include "engine/base/Event.h"
#include "engine/scene/AsyncOperation.h"
#include "engine/scene/Fwd.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class SceneManager {
public:
    explicit SceneManager(World& world);
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    // Throws SceneNotFoundError (naming the scene) before touching anything when the name is not
    // registered. Outside a frame the load happens now, and an exception from the build function
    // propagates after logging (the partly built scene then stays active). Asked for during a
    // frame (from a signal handler, a tick, an Update), it takes effect at the next Update phase
    // (this frame's when that phase has not begun, else the next frame's), never inside the
    // caller's stack; a failing build is then only logged. Loads take effect in the order asked.
    void LoadScene(const std::string& name);
    // The load happens during a later frame. An unknown name throws SceneNotFoundError at once, as
    // LoadScene does; a build function that throws completes the operation with its error text.
    std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);

    [[nodiscard]] Scene& GetActiveScene() const;

    // Raised for a scene once it is built and active / for the old scene before its objects go.
    // Handlers run in subscription order; an exception from one is logged and the others run.
    [[nodiscard]] EventView<Scene&>& SceneLoaded() { return _sceneLoaded; }
    [[nodiscard]] EventView<Scene&>& SceneUnloaded() { return _sceneUnloaded; }

private:
    friend class World;  // runs the waiting loads in its Update phase, drops them when torn down

    // A load waiting for the Update phase of frame `dueFrame` or later: asynchronous ones (with
    // their operation) from the frame after the request, synchronous ones asked for during a frame
    // (no operation) from the next Update phase.
    struct PendingLoad {
        std::string name;
        std::shared_ptr<AsyncOperation> operation;
        int64_t dueFrame;
    };
    // A load asked for while another one ran, performed right after it.
    struct QueuedLoad {
        std::string name;
        std::function<void(Scene&)> build;
        std::shared_ptr<AsyncOperation> operation;
    };

    void RunPendingLoads();
    void DropPendingLoads() { _pendingLoads.clear(); }
    // `operation` is null for a synchronous load, which rethrows a failing build.
    void LoadSceneNow(const std::string& name, const std::function<void(Scene&)>& build,
                      const std::shared_ptr<AsyncOperation>& operation);
    void Unload(Scene& scene);

    World& _world;
    Event<Scene&> _sceneLoaded;
    Event<Scene&> _sceneUnloaded;
    std::vector<PendingLoad> _pendingLoads;
    std::vector<QueuedLoad> _queuedLoads;
    bool _loading = false;
};

}  // namespace engine
