#pragma once
// A loaded scene: the game objects it owns and the order of its roots. The world owns its scenes:
// the active scene, replaced by each load, and the persistent scene ("DontDestroyOnLoad") whose
// objects survive loads. A Scene& given to a callback is valid during the callback; an unloaded
// scene is released at the end of the frame.

#include "engine/scene/Fwd.h"
#include "engine/scene/Handle.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Scene {
public:
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    [[nodiscard]] const std::string& Name() const { return _name; }
    // True from creation until it starts unloading.
    [[nodiscard]] bool IsLoaded() const { return _loaded; }
    [[nodiscard]] bool IsPersistent() const { return _persistent; }
    [[nodiscard]] World& GetWorld() const { return *_world; }

    [[nodiscard]] int RootCount() const { return static_cast<int>(_roots.size()); }
    [[nodiscard]] std::vector<Handle<GameObject>> GetRootGameObjects() const;
    // All objects of the scene, roots and descendants.
    [[nodiscard]] int ObjectCount() const { return static_cast<int>(_objects.size()); }

private:
    friend class World;      // owns the scenes and their objects
    friend class Transform;  // keeps the order of the roots

    Scene(World& world, std::string name, bool persistent);
    void Adopt(std::unique_ptr<GameObject> object);
    [[nodiscard]] std::unique_ptr<GameObject> Release(GameObject& object);

    World* _world;
    std::string _name;
    bool _persistent;
    bool _loaded = true;
    std::vector<std::unique_ptr<GameObject>> _objects;  // storage, unordered
    std::vector<Transform*> _roots;                     // hierarchy order
};

}  // namespace engine
