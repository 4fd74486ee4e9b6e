/*
 * Builds game objects around their Transform, attaches components and applies changes of the
 * active flag. Creation is handed to a World: the parent's when there is one, otherwise the
 * current one. Flags are stored here first, then RefreshActive or Activate runs the callbacks, and
 * the World's ReleaseIfIdle is called last.
 */
#include "engine/scene/GameObject.h"

#include "engine/base/log.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"

#include <stdexcept>

namespace engine {

namespace {
World& CurrentWorld(const char* caller) {
    World* world = World::Current();
    if (world == nullptr) {
        throw std::logic_error(std::string(caller) +
                               ": no World exists; create one for the frame loop first");
    }
    return *world;
}
}  // namespace

GameObject::GameObject(World& world, std::string name) : _world(&world), _name(std::move(name)) {
    // The previous owner is put back afterwards because construction can nest: a component's
    // constructor may itself create a game object.
    GameObject* previous = Component::s_constructingOwner;
    Component::s_constructingOwner = this;
    auto* transform = new Transform();
    Component::s_constructingOwner = previous;
    transform->_wantsStart = false;
    _transform = transform;
    // Stored directly instead of through AttachComponent, so nothing is activated yet; the object
    // starts inactive in the hierarchy until a RefreshActive.
    _components.emplace_back(transform);
}

GameObject::~GameObject() = default;

Handle<GameObject> GameObject::Create(std::string name) {
    return CurrentWorld("GameObject::Create").CreateGameObject(std::move(name), nullptr);
}

Handle<GameObject> GameObject::Create(std::string name, Transform& parent) {
    return parent.GetGameObject().GetWorld().CreateGameObject(std::move(name), &parent);
}

Handle<GameObject> GameObject::Create(std::string name, GameObject& parent) {
    return parent.GetWorld().CreateGameObject(std::move(name), &parent.GetTransform());
}

Handle<GameObject> GameObject::Find(const std::string& nameOrPath) {
    World* world = World::Current();
    return world != nullptr ? world->Find(nameOrPath) : Handle<GameObject>();
}

void GameObject::SetActive(bool active) {
    if (_activeSelf == active) {
        return;
    }
    // Stored first because RefreshActive computes the new state from it. Under an inactive parent,
    // SetActive(true) changes just this flag: the computed state stays false, so no callback runs.
    _activeSelf = active;
    if (_destroying || _destroyed) {
        return;
    }
    RefreshActive();
    _world->ReleaseIfIdle();
}

void GameObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        throw std::out_of_range("GameObject::SetLayer: layer " + std::to_string(layer) +
                                " is not in 0..31");
    }
    _layer = layer;
}

bool GameObject::CanAddComponent() const {
    if (_destroying || _destroyed) {
        Log::Error("[GameObject] Cannot add a component to '{}': it is being destroyed", _name);
        return false;
    }
    return true;
}

void GameObject::AttachComponent(std::unique_ptr<Component> component, bool wantsUpdate,
                                 bool wantsLateUpdate) {
    component->_gameObject = this;
    component->_wantsUpdate = wantsUpdate;
    component->_wantsLateUpdate = wantsLateUpdate;
    // Taken before the move, which leaves `component` null. The component joins the list before
    // Activate, so its Awake can already find it with GetComponent. On an inactive object it waits
    // for RefreshActive to awaken it.
    Component& added = *component;
    _components.push_back(std::move(component));
    if (_activeInHierarchy) {
        added.Activate();
    }
    _world->ReleaseIfIdle();
}

void GameObject::RemoveComponent(Component& component) {
    // GetTransform dereferences _transform unchecked, so the Transform has to last as long as the
    // object.
    if (&component == _transform) {
        Log::Error(
            "[GameObject] The Transform of '{}' cannot be removed; destroy the game object instead",
            _name);
        return;
    }
    Object::Destroy(&component);
}

}  // namespace engine
