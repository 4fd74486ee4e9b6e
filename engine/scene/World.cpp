/*
 * Creates and destroys game objects, and runs component callbacks from three handlers in the frame
 * loop. Destruction has two stages: callbacks run and the object's handle block is set to null,
 * then ownership moves to the dead lists, whose memory is freed later by ReleaseDestroyed. The
 * `_busy` counter links the two: callbacks, walks and destructions raise it, and ReleaseIfIdle
 * frees nothing until it is back at zero outside a frame. Update and Start use index walks over
 * lists that tolerate removal and appending, because a callback may enable, disable or destroy
 * components at any point.
 */
#include "engine/scene/World.h"

#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/scene/Transform.h"
#include "engine/scene/detail/ComponentSnapshot.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace engine {

namespace {

// Yields the most derived type, since typeid on a polymorphic reference looks at the actual
// object. Falls back to the raw name where it cannot be demangled.
std::string TypeName(const Component& component) {
    const char* mangled = typeid(component).name();
#if defined(__GNUG__)
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, so the deleter has to be std::free rather than
    // delete.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled) {
        return demangled.get();
    }
#endif
    return mangled;
}

// Appends parents before their children, depth first: A with children B and D, where B has child
// C, gives A, B, C, D. The destruction callbacks run in this order.
void CollectSubtree(GameObject& object, std::vector<GameObject*>& out) {
    out.push_back(&object);
    const Transform& t = object.GetTransform();
    for (int i = 0; i < t.ChildCount(); ++i) {
        CollectSubtree(t.GetChild(i)->GetGameObject(), out);
    }
}

// Scenes re-check for objects created by callbacks while they were being emptied; this many
// rounds without getting empty means a callback keeps creating objects.
constexpr int MaxEmptyingRounds = 16;

}  // namespace

// --- ComponentList --------------------------------------------------------------------------

void World::ComponentList::Add(Component& component) {
    // An index of zero or more means the component is already in this list, so adding it twice has
    // no effect.
    if (component._listIndex[_slot] >= 0) {
        return;
    }
    // Closing holes shifts items to lower indexes, which would make a running walk skip some.
    // During a walk the holes stay and the new item goes to the end.
    if (_holes && _walks == 0) {
        Compact();
    }
    component._listIndex[_slot] = static_cast<int>(_items.size());
    _items.push_back(&component);
}

// Leaves a null hole instead of erasing, so the indexes of other components and of a running walk
// stay valid. Does nothing for a component that is not in the list.
void World::ComponentList::Remove(Component& component) {
    int index = component._listIndex[_slot];
    if (index < 0) {
        return;
    }
    _items[static_cast<size_t>(index)] = nullptr;
    component._listIndex[_slot] = -1;
    _holes = true;
}

void World::ComponentList::EndWalk() {
    if (_walks > 0) {
        --_walks;
    }
    // Walks can nest, so only the end of the outermost one may move items.
    if (_walks == 0 && _holes) {
        Compact();
    }
}

// Shifts the remaining items down in order and updates their stored indexes. [A, null, C] becomes
// [A, C], and the index of C goes from 2 to 1; a stale index would make Remove clear the wrong
// slot.
void World::ComponentList::Compact() {
    size_t kept = 0;
    for (Component* item : _items) {
        if (item != nullptr) {
            item->_listIndex[_slot] = static_cast<int>(kept);
            _items[kept++] = item;
        }
    }
    _items.resize(kept);
    _holes = false;
}

// --- World ----------------------------------------------------------------------------------

World::World(FrameLoop& loop) : _loop(loop) {
    _activeScene.reset(new Scene(*this, "Untitled", false));
    _persistentScene.reset(new Scene(*this, "DontDestroyOnLoad", true));
    _current.Enter(this);
    // The handlers capture `this`, so their ids are kept for the destructor to remove them from
    // the loop.
    _handlers.push_back(_loop.Add(
        FramePhase::Update, [this] { OnUpdatePhase(); }, PhaseOrder));
    _handlers.push_back(_loop.Add(
        FramePhase::LateUpdate, [this] { OnLateUpdatePhase(); }, PhaseOrder));
    _handlers.push_back(_loop.Add(
        FramePhase::Destroy, [this] { OnDestroyPhase(); }, PhaseOrder));
}

World::~World() {
    _tearingDown = true;
    // Keeps memory from being released during teardown. The copied root list below may still name
    // objects that a callback has destroyed, and DestroyNow must be able to read their flags.
    ++_busy;
    for (int round = 0; round < MaxEmptyingRounds && ObjectCount() > 0; ++round) {
        for (Scene* scene : {_activeScene.get(), _persistentScene.get()}) {
            // Copied because destroying a root detaches it, which changes the scene's own list.
            std::vector<Transform*> roots = scene->_roots;
            for (Transform* root : roots) {
                DestroyNow(root->GetGameObject());
            }
        }
    }
    if (ObjectCount() > 0) {
        Log::Error(
            "[World] Objects were still being created while the world was torn down; {} released "
            "without "
            "callbacks",
            ObjectCount());
    }
    --_busy;
    _pendingDestroys.clear();
    _sceneManager.DropPendingLoads();
    ReleaseDestroyed();
    for (FrameLoop::HandlerId id : _handlers) {
        _loop.Remove(id);
    }
    _current.Leave();
}

World* World::Current() {
    return CurrentInstance<World>::Get();
}

// Counts the active and persistent scenes only; a retired scene waiting for release is not
// included.
int World::ObjectCount() const {
    return _activeScene->ObjectCount() + _persistentScene->ObjectCount();
}

Handle<GameObject> World::CreateGameObject(std::string name, Transform* parent) {
    if (parent != nullptr) {
        GameObject& parentObject = parent->GetGameObject();
        // A parent from another world throws, while a parent being destroyed only logs an error
        // and gives an empty handle. Callers must be ready for that handle.
        if (&parentObject.GetWorld() != this) {
            throw std::logic_error("World::CreateGameObject: the parent of '" + name +
                                   "' belongs to another world");
        }
        if (parentObject._destroying || parentObject._destroyed) {
            Log::Error("[World] Cannot create '{}' under '{}': the parent is being destroyed", name,
                       parentObject.Name());
            return {};
        }
    }
    Scene& scene = parent != nullptr ? parent->GetGameObject().GetScene() : *_activeScene;
    std::unique_ptr<GameObject> owned(new GameObject(*this, std::move(name)));
    GameObject& object = *owned;
    scene.Adopt(std::move(owned));
    object._transform->Attach(parent, -1);
    // Taken before the steps that can run callbacks and free destroyed objects, so the return
    // value does not depend on the `object` reference still being valid.
    Handle<GameObject> handle(&object);
    object.RefreshActive();
    ReleaseIfIdle();
    return handle;
}

void World::ForEachGameObject(const std::function<void(GameObject&)>& visit,
                              bool includeInactive) const {
    std::function<void(GameObject&)> walk = [&](GameObject& object) {
        // Returning here skips the whole subtree. That loses no active object, because nothing
        // below an inactive parent is active in the hierarchy.
        if (object._destroyed || (!includeInactive && !object.ActiveInHierarchy())) {
            return;
        }
        visit(object);
        const Transform& t = object.GetTransform();
        for (int i = 0; i < t.ChildCount(); ++i) {
            walk(t.GetChild(i)->GetGameObject());
        }
    };
    for (Scene* scene : {_activeScene.get(), _persistentScene.get()}) {
        for (Transform* root : scene->_roots) {
            walk(root->GetGameObject());
        }
    }
}

// Finds active objects only. A plain name matches at any depth and the first in walk order wins; a
// name with a slash is matched from the roots.
Handle<GameObject> World::Find(const std::string& nameOrPath) const {
    size_t slash = nameOrPath.find('/');
    if (slash == std::string::npos) {
        GameObject* found = nullptr;
        ForEachGameObject([&](GameObject& object) {
            if (found == nullptr && object.Name() == nameOrPath) {
                found = &object;
            }
        });
        return found;
    }
    // Splits at the first slash: "A/B/C" looks for roots named "A" and then for "B/C" below them.
    // Several roots may share the name, so the search goes on to the next when one has no active
    // match.
    std::string rootName = nameOrPath.substr(0, slash);
    std::string rest = nameOrPath.substr(slash + 1);
    for (Scene* scene : {_activeScene.get(), _persistentScene.get()}) {
        for (Transform* root : scene->_roots) {
            if (root->GetGameObject().Name() != rootName) {
                continue;
            }
            Transform* match = root->Find(rest);
            if (match != nullptr && match->GetGameObject().ActiveInHierarchy()) {
                return &match->GetGameObject();
            }
        }
    }
    return {};
}

// --- frame phases ----------------------------------------------------------------------------

void World::OnUpdatePhase() {
    // Loads come before starts, and starts before the walk, so a component enabled by a load gets
    // both Start and its first Update in this frame.
    _sceneManager.RunPendingLoads();
    RunStarts();
    ++_busy;
    _updateList.BeginWalk();
    // Components enabled during the walk are appended past `count`: they join next frame.
    size_t count = _updateList.Size();
    for (size_t i = 0; i < count; ++i) {
        Component* component = _updateList[i];
        if (component != nullptr && component->_startCalled) {
            Invoke(*component, &Component::Update, "Update");
        }
    }
    _updateList.EndWalk();
    --_busy;
}

void World::OnLateUpdatePhase() {
    ++_busy;
    _lateUpdateList.BeginWalk();
    size_t count = _lateUpdateList.Size();
    for (size_t i = 0; i < count; ++i) {
        Component* component = _lateUpdateList[i];
        // A component enabled during this frame's Update is already in this list, but its Start
        // may still be pending. It is passed over until a later frame has started it.
        if (component != nullptr && component->_startCalled) {
            Invoke(*component, &Component::LateUpdate, "LateUpdate");
        }
    }
    _lateUpdateList.EndWalk();
    --_busy;
}

void World::OnDestroyPhase() {
    double now = Time::GetTime();
    std::vector<PendingDestroy> later;
    // Index walk: OnDestroy callbacks may queue more destructions, handled in this same phase.
    for (size_t i = 0; i < _pendingDestroys.size(); ++i) {
        // Copied, not referenced: a callback that queues another destruction can reallocate the
        // vector while this entry is in use.
        PendingDestroy entry = _pendingDestroys[i];
        Object* object = entry.block->object;
        // The object was destroyed by other means after it was queued. The entry shares ownership
        // of the block, so this check works even after the object's memory is gone.
        if (object == nullptr) {
            continue;
        }
        if (entry.dueTime > now) {
            later.push_back(std::move(entry));
            continue;
        }
        DestroyNow(*object);
    }
    _pendingDestroys = std::move(later);
    ReleaseDestroyed();
}

void World::RunStarts() {
    ++_busy;
    _startList.BeginWalk();
    // Components enabled by another's Start are appended and started in this same pass.
    for (size_t i = 0; i < _startList.Size(); ++i) {
        Component* component = _startList[i];
        if (component == nullptr) {
            continue;
        }
        // Removed and marked before the call, so Start runs once even if it throws or disables and
        // enables its own component.
        _startList.Remove(*component);
        component->_startCalled = true;
        Invoke(*component, &Component::Start, "Start");
    }
    _startList.EndWalk();
    --_busy;
}

// Runs one callback and logs what it throws, so a failing component does not stop the walk or the
// destruction around it. The raised `_busy` also keeps a component that destroys itself in memory
// for the log lines.
void World::Invoke(Component& component, void (Component::*callback)(), const char* what) {
    ++_busy;
    try {
        (component.*callback)();
    } catch (const std::exception& error) {
        Log::Error("[World] {} of {} on '{}' threw: {}", what, TypeName(component),
                   component.Name(), error.what());
    } catch (...) {
        Log::Error("[World] {} of {} on '{}' threw a non-standard exception", what,
                   TypeName(component), component.Name());
    }
    --_busy;
}

void World::Destroy(Object& object, float delaySeconds) {
    if (object._block->object == nullptr) {
        return;
    }
    if (auto* component = dynamic_cast<Component*>(&object)) {
        // Refused at once rather than when the entry falls due, so the error appears at the call
        // that caused it.
        if (component == component->_gameObject->_transform) {
            Log::Error(
                "[World] The Transform of '{}' cannot be destroyed; destroy the game object "
                "instead",
                component->Name());
            return;
        }
    }
    // Negative delays count as zero. At time 10 a delay of 2.5 gives 12.5, and the object goes in
    // the first Destroy phase whose time has reached that; with no delay it is due at once.
    _pendingDestroys.push_back(
        {object._block, Time::GetTime() + static_cast<double>(std::max(delaySeconds, 0.0f))});
}

void World::DestroyImmediate(Object& object) {
    DestroyNow(object);
    ReleaseIfIdle();
}

void World::DestroyNow(Object& object) {
    if (auto* gameObject = dynamic_cast<GameObject*>(&object)) {
        DestroyGameObjectNow(*gameObject);
    } else if (auto* component = dynamic_cast<Component*>(&object)) {
        DestroyComponentNow(*component);
    }
}

void World::DestroyComponentNow(Component& component) {
    if (component._destroying || component._destroyed) {
        return;
    }
    GameObject& owner = *component._gameObject;
    if (&component == owner._transform) {
        Log::Error(
            "[World] The Transform of '{}' cannot be destroyed; destroy the game object instead",
            owner.Name());
        return;
    }
    ++_busy;
    // Set before any callback, so a second destroy request from OnDisable or OnDestroy returns at
    // the top.
    component._destroying = true;
    component.Deactivate();
    // OnDestroy is paired with Awake: a component that was never awakened gets neither.
    if (component._awakeCalled) {
        Invoke(component, &Component::OnDestroy, "OnDestroy");
    }
    FinalizeComponent(component);
    // When a callback destroyed the whole object meanwhile, the component goes with it.
    if (!owner._destroyed) {
        auto it = std::find_if(
            owner._components.begin(), owner._components.end(),
            [&](const std::unique_ptr<Component>& c) { return c.get() == &component; });
        if (it != owner._components.end()) {
            // Ownership moves to the dead list because the component's own callback may still be
            // on the stack.
            _deadComponents.push_back(std::move(*it));
            owner._components.erase(it);
        }
    }
    --_busy;
}

void World::DestroyGameObjectNow(GameObject& object) {
    if (object._destroying || object._destroyed) {
        return;
    }
    ++_busy;
    // Marking the whole subtree first freezes it: no re-parenting, no new children or components.
    std::vector<GameObject*> subtree;
    CollectSubtree(object, subtree);
    for (GameObject* member : subtree) {
        member->_destroying = true;
    }
    object.RefreshActive();  // OnDisable through the subtree, parent first
    for (GameObject* member : subtree) {
        // Works on a snapshot, since callbacks may change the component list. OnDestroy runs for
        // the whole subtree before the finalizing loop below, so the callbacks still find its
        // objects through their handles.
        for (Component* component : detail::SnapshotComponents(*member)) {
            if (component->_destroying || component->_destroyed) {
                continue;
            }
            component->_destroying = true;
            if (component->_awakeCalled) {
                Invoke(*component, &Component::OnDestroy, "OnDestroy");
            }
        }
    }
    // Only the top object is unlinked from its parent; links inside the subtree stay as they are.
    object._transform->Detach();
    for (GameObject* member : subtree) {
        for (const auto& component : member->_components) {
            FinalizeComponent(*component);
        }
        member->_destroyed = true;
        member->_block->object = nullptr;
        _deadObjects.push_back(member->_scene->Release(*member));
    }
    --_busy;
}

// The point after which handles see null and no walk reaches the component. Repeat calls do
// nothing, so a component finalized by a nested destruction can be passed again.
void World::FinalizeComponent(Component& component) {
    if (component._destroyed) {
        return;
    }
    component._destroyed = true;
    component._enabledCalled = false;
    _updateList.Remove(component);
    _lateUpdateList.Remove(component);
    _startList.Remove(component);
    component._block->object = nullptr;
}

// Frees memory right away outside a frame. Within one, even with no callback running, it waits for
// the end of the Destroy phase.
void World::ReleaseIfIdle() {
    if (_busy == 0 && !_loop.InFrame()) {
        ReleaseDestroyed();
    }
}

void World::ReleaseDestroyed() {
    // Moved out first: destructors of user components run here and must find the lists settled.
    auto components = std::move(_deadComponents);
    auto objects = std::move(_deadObjects);
    auto scenes = std::move(_deadScenes);
    _deadComponents.clear();
    _deadObjects.clear();
    _deadScenes.clear();
    // Components go before objects and objects before scenes, so a component's destructor runs
    // while its owner still exists.
    components.clear();
    objects.clear();
    scenes.clear();
}

// --- scenes ----------------------------------------------------------------------------------

void World::DontDestroyOnLoad(Object& object) {
    GameObject* target = dynamic_cast<GameObject*>(&object);
    if (target == nullptr) {
        if (auto* component = dynamic_cast<Component*>(&object)) {
            target = component->_gameObject;
        }
    }
    if (target == nullptr || target->_destroying || target->_destroyed) {
        return;
    }
    if (target->_transform->_parent != nullptr) {
        Log::Warning(
            "[World] DontDestroyOnLoad only works for root objects; '{}' is a child of '{}'",
            target->Name(), target->_transform->_parent->Name());
        return;
    }
    if (target->_scene == _persistentScene.get()) {
        return;
    }
    // Detach comes before the move and Attach after it, because root lists belong to the scene and
    // the object must leave the old one and join the new.
    target->_transform->Detach();
    MoveToScene(*target, *_persistentScene);
    target->_transform->Attach(nullptr, -1);
}

// Transfers ownership of every object in the subtree, as each one records its own scene. Hierarchy
// links are untouched, so the caller handles the root's.
void World::MoveToScene(GameObject& object, Scene& scene) {
    std::vector<GameObject*> subtree;
    CollectSubtree(object, subtree);
    for (GameObject* member : subtree) {
        scene.Adopt(member->_scene->Release(*member));
    }
}

Scene& World::ReplaceActiveScene(const std::string& name) {
    // Retired rather than deleted, so references to the old scene stay valid until the next
    // release.
    _deadScenes.push_back(std::move(_activeScene));
    _activeScene.reset(new Scene(*this, name, false));
    return *_activeScene;
}

int World::UnloadScene(Scene& scene) {
    scene._loaded = false;
    // Each round copies the current roots and destroys them, and another follows only if callbacks
    // created new objects meanwhile. The result is zero when the scene was emptied.
    for (int round = 0; round < MaxEmptyingRounds && !scene._objects.empty(); ++round) {
        std::vector<Transform*> roots = scene._roots;
        for (Transform* root : roots) {
            DestroyNow(root->GetGameObject());
        }
    }
    return scene.ObjectCount();
}

}  // namespace engine
