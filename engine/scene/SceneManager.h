#pragma once
// Loads scenes by name, in single mode: the active scene is replaced. Owned by the World.
//
// A load: sceneUnloaded fires for the old scene (services of its context dispose here), the old
// scene's objects are destroyed (OnDisable, OnDestroy), the new scene is created and made active,
// its build function runs, then sceneLoaded fires. Objects kept with DontDestroyOnLoad survive.
// A load asked for while another load runs (from a build function or a callback) is performed
// right after that one finishes.

#include "engine/scene/AsyncOperation.h"
#include "engine/scene/Fwd.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// Callbacks on a scene change. They fire synchronously in subscription order; subscriptions
// changed during a fire take effect after it. Exceptions from a callback are logged.
class SceneEvent {
public:
    using Callback = std::function<void(Scene&)>;
    using Id = uint64_t;

    Id Subscribe(Callback callback);
    // Unknown or already removed ids are ignored.
    void Unsubscribe(Id id);
    [[nodiscard]] size_t SubscriberCount() const { return _entries.size(); }

private:
    friend class World;
    void Fire(Scene& scene) const;

    struct Entry {
        Id id;
        Callback callback;
    };
    std::vector<Entry> _entries;
    Id _nextId = 1;
};

class SceneManager {
public:
    explicit SceneManager(World& world) : _world(world) {}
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

    SceneEvent sceneLoaded;
    SceneEvent sceneUnloaded;

private:
    World& _world;
};

}  // namespace engine
