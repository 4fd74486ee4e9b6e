#pragma once
// The scene runtime: owns the scenes (the active one and the persistent one), runs the component
// lifecycle and drives it from a FrameLoop. Construct one per frame loop; the loop must outlive
// it. `World::Current()` is the world created last and still alive.
//
// Per frame it runs, in the loop's phases:
//   Update      pending scene loads (asynchronous ones, and synchronous ones asked for during a
//               frame), then Start of newly enabled components, then Update of every enabled
//               component on an active object
//   LateUpdate  LateUpdate of the same
//   Destroy     destructions queued with Object::Destroy, then release of destroyed memory
// Structural changes during these walks are safe: components added or enabled during a walk join
// from the next walk (a component enabled during Update gets LateUpdate in the same frame once it
// has started), removed ones are skipped at once.

#include "engine/base/CurrentInstance.h"
#include "engine/base/FrameLoop.h"
#include "engine/scene/Fwd.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class World {
public:
    // Handlers run at this order within their frame phases.
    static constexpr int PhaseOrder = 0;

    explicit World(FrameLoop& loop);
    // Destroys every object (their OnDisable and OnDestroy run) and leaves the frame loop.
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    [[nodiscard]] static World* Current();

    [[nodiscard]] FrameLoop& GetFrameLoop() const { return _loop; }
    [[nodiscard]] SceneManager& GetSceneManager() { return _sceneManager; }
    [[nodiscard]] Scene& ActiveScene() const { return *_activeScene; }
    // Holds the objects kept with DontDestroyOnLoad; named "DontDestroyOnLoad".
    [[nodiscard]] Scene& PersistentScene() const { return *_persistentScene; }

    // See GameObject::Create.
    Handle<GameObject> CreateGameObject(std::string name, Transform* parent = nullptr);
    // See Object::Destroy and friends.
    void Destroy(Object& object, float delaySeconds = 0.0f);
    void DestroyImmediate(Object& object);
    void DontDestroyOnLoad(Object& object);

    // Every object of the active and the persistent scene, roots in order then depth first.
    // `visit` may not change the hierarchy.
    void ForEachGameObject(const std::function<void(GameObject&)>& visit,
                           bool includeInactive = false) const;
    template <typename T>
    [[nodiscard]] std::vector<Handle<T>> FindObjectsOfType(bool includeInactive = false) const;
    template <typename T>
    [[nodiscard]] Handle<T> FindObjectOfType(bool includeInactive = false) const;
    [[nodiscard]] Handle<GameObject> Find(const std::string& nameOrPath) const;

    // Live objects in all scenes (for tests and diagnostics).
    [[nodiscard]] int ObjectCount() const;

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;
    friend class SceneManager;

    // Components taking part in one walk, with holes for the ones removed while it runs.
    class ComponentList {
    public:
        explicit ComponentList(int slot) : _slot(slot) {}
        void Add(Component& component);
        void Remove(Component& component);
        [[nodiscard]] size_t Size() const { return _items.size(); }
        [[nodiscard]] Component* operator[](size_t index) const { return _items[index]; }
        // Walks hold the list open; holes are only closed when no walk is running.
        void BeginWalk() { ++_walks; }
        void EndWalk();

    private:
        void Compact();

        std::vector<Component*> _items;
        int _slot;
        int _walks = 0;
        bool _holes = false;
    };

    struct PendingDestroy {
        std::shared_ptr<HandleBlock> block;
        double dueTime;
    };
    // Holds released memory back while a callback or a walk may still be on the stack.
    class BusyScope {
    public:
        explicit BusyScope(World& world) : _world(world) { ++_world._busy; }
        ~BusyScope() { --_world._busy; }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        World& _world;
    };

    void OnUpdatePhase();
    void OnLateUpdatePhase();
    void OnDestroyPhase();
    void RunStarts();

    // Lifecycle.
    void Invoke(Component& component, void (Component::*callback)(), const char* what);
    void DestroyNow(Object& object);
    void DestroyComponentNow(Component& component);
    void DestroyGameObjectNow(GameObject& object);
    void FinalizeComponent(Component& component);
    void ReleaseIfIdle();
    void ReleaseDestroyed();

    // Scenes (the scene manager's loads use these).
    // Retires the active scene (released at the next release point) and makes a new empty one
    // named `name` active.
    Scene& ReplaceActiveScene(const std::string& name);
    // Marks the scene unloaded and destroys its objects; returns how many callbacks kept
    // creating anew.
    int UnloadScene(Scene& scene);
    void MoveToScene(GameObject& object, Scene& scene);

    FrameLoop& _loop;
    CurrentInstance<World> _current;
    SceneManager _sceneManager{*this};
    std::unique_ptr<Scene> _activeScene;
    std::unique_ptr<Scene> _persistentScene;
    std::vector<FrameLoop::HandlerId> _handlers;

    ComponentList _updateList{Component::UpdateSlot};
    ComponentList _lateUpdateList{Component::LateUpdateSlot};
    ComponentList _startList{Component::StartSlot};
    std::vector<PendingDestroy> _pendingDestroys;

    // Destroyed but not yet released: freed when no callback or walk runs and no frame is running,
    // or at the end of the frame's Destroy phase.
    std::vector<std::unique_ptr<Component>> _deadComponents;
    std::vector<std::unique_ptr<GameObject>> _deadObjects;
    std::vector<std::unique_ptr<Scene>> _deadScenes;
    int _busy = 0;
    bool _tearingDown = false;
};

template <typename T>
std::vector<Handle<T>> World::FindObjectsOfType(bool includeInactive) const {
    std::vector<Handle<T>> out;
    ForEachGameObject(
        [&](GameObject& object) {
            for (const auto& component : object.Components()) {
                if (auto* match = dynamic_cast<T*>(component.get())) {
                    out.emplace_back(match);
                }
            }
        },
        includeInactive);
    return out;
}

template <typename T>
Handle<T> World::FindObjectOfType(bool includeInactive) const {
    auto all = FindObjectsOfType<T>(includeInactive);
    return all.empty() ? Handle<T>() : all.front();
}

}  // namespace engine
