#pragma once
// A named node of a scene: an active flag, a layer, a tag, exactly one Transform (created with it)
// and any number of components, which it owns. Game objects are owned by their scene (through the
// world); users create them with `GameObject::Create` and keep `Handle`s.
//
// Component look-ups match base classes and interfaces (a dynamic_cast per component). They return
// handles; a null handle when nothing matches.
//
// Pointers and references these calls return (gameObject(), transform(), Transform::parent(), ...)
// stay valid until the end of the frame even if the target is destroyed meanwhile; keep a Handle
// to hold on to something across frames.

#include "engine/scene/Component.h"
#include "engine/scene/Fwd.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Object.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class GameObject final : public Object {
public:
    ~GameObject() override;

    // A new active object in the current world's active scene, or as the last child of `parent`
    // (in the parent's scene). Throws std::logic_error when no World exists. An object whose
    // parent is being destroyed cannot be created: the result is then an empty handle (logged).
    static Handle<GameObject> Create(std::string name = "GameObject");
    static Handle<GameObject> Create(std::string name, Transform& parent);
    static Handle<GameObject> Create(std::string name, GameObject& parent);

    // The first active object with this name in any loaded scene (roots first, then depth first);
    // "Parent/Child" paths start at a root. Empty when none.
    [[nodiscard]] static Handle<GameObject> Find(const std::string& nameOrPath);

    [[nodiscard]] const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }

    [[nodiscard]] bool ActiveSelf() const { return _activeSelf; }
    // Active itself and all its ancestors active.
    [[nodiscard]] bool ActiveInHierarchy() const { return _activeInHierarchy; }
    // Walks the subtree (RefreshActive, in Activation.cpp): components of objects that become
    // active get Awake/OnEnable, those of objects that become inactive OnDisable.
    void SetActive(bool active);

    // 0..31; throws std::out_of_range otherwise.
    [[nodiscard]] int Layer() const { return _layer; }
    void SetLayer(int layer);
    // "Untagged" until set; the main camera carries "MainCamera".
    [[nodiscard]] const std::string& Tag() const { return _tag; }
    void SetTag(std::string tag) { _tag = std::move(tag); }
    [[nodiscard]] bool CompareTag(const std::string& tag) const { return _tag == tag; }

    [[nodiscard]] Transform& GetTransform() const { return *_transform; }
    [[nodiscard]] Scene& GetScene() const { return *_scene; }
    [[nodiscard]] World& GetWorld() const { return *_world; }

    // Adds a component constructed from `args`; it is awoken and enabled at once when this object
    // is active in the hierarchy. Empty handle (logged) when this object is being destroyed.
    template <typename T, typename... Args>
    Handle<T> AddComponent(Args&&... args);

    template <typename T>
    [[nodiscard]] Handle<T> GetComponent() const;
    template <typename T>
    [[nodiscard]] std::vector<Handle<T>> GetComponents() const;
    // This object and its descendants, depth first; objects that are not active in the hierarchy
    // are skipped unless `includeInactive`. Disabled components count.
    template <typename T>
    [[nodiscard]] Handle<T> GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    [[nodiscard]] std::vector<Handle<T>> GetComponentsInChildren(
        bool includeInactive = false) const;
    // This object, then its ancestors up to the root.
    template <typename T>
    [[nodiscard]] Handle<T> GetComponentInParent(bool includeInactive = false) const;

    // Same as Object::Destroy(component): removed at the end of the frame. The Transform cannot be
    // removed.
    void RemoveComponent(Component& component);
    template <typename T>
    void RemoveComponent();

    // Components in the order they were added; the Transform is the first. Valid until the next
    // structural change of this object.
    [[nodiscard]] const std::vector<std::unique_ptr<Component>>& Components() const {
        return _components;
    }

private:
    friend class World;
    friend class Scene;
    friend class Transform;

    GameObject(World& world, std::string name);
    void AttachComponent(std::unique_ptr<Component> component, bool wantsUpdate,
                         bool wantsLateUpdate);
    [[nodiscard]] bool CanAddComponent() const;
    template <typename T>
    void CollectInChildren(std::vector<Handle<T>>& out, bool includeInactive, bool firstOnly) const;

    // Brings the active state in the hierarchy of this object and its subtree up to date, running
    // the components' Awake/OnEnable/OnDisable (Activation.cpp).
    void RefreshActive();

    World* _world;
    Scene* _scene = nullptr;
    size_t _storageIndex = 0;  // position in the scene's storage
    std::string _name;
    std::string _tag = "Untagged";
    int _layer = 0;
    bool _activeSelf = true;
    bool _activeInHierarchy = false;
    bool _destroying = false;
    bool _destroyed = false;
    Transform* _transform = nullptr;
    std::vector<std::unique_ptr<Component>> _components;
};

// --- templates --------------------------------------------------------------------------------

template <typename T, typename... Args>
Handle<T> GameObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>,
                  "AddComponent<T>: T must derive from engine::Component");
    if (!CanAddComponent()) {
        return {};
    }
    GameObject* previous = Component::s_constructingOwner;
    Component::s_constructingOwner = this;
    std::unique_ptr<T> component;
    try {
        component = std::make_unique<T>(std::forward<Args>(args)...);
    } catch (...) {
        Component::s_constructingOwner = previous;
        throw;
    }
    Component::s_constructingOwner = previous;
    T* raw = component.get();
    Handle<T> handle(raw);
    AttachComponent(std::move(component), ComponentTraits::OverridesUpdate<T>(),
                    ComponentTraits::OverridesLateUpdate<T>());
    return handle;
}

template <typename T>
Handle<T> GameObject::GetComponent() const {
    for (const auto& component : _components) {
        if (auto* match = dynamic_cast<T*>(component.get())) {
            return Handle<T>(match);
        }
    }
    return {};
}

template <typename T>
std::vector<Handle<T>> GameObject::GetComponents() const {
    std::vector<Handle<T>> out;
    for (const auto& component : _components) {
        if (auto* match = dynamic_cast<T*>(component.get())) {
            out.emplace_back(match);
        }
    }
    return out;
}

template <typename T>
Handle<T> GameObject::GetComponentInChildren(bool includeInactive) const {
    std::vector<Handle<T>> out;
    CollectInChildren<T>(out, includeInactive, true);
    return out.empty() ? Handle<T>() : out.front();
}

template <typename T>
std::vector<Handle<T>> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<Handle<T>> out;
    CollectInChildren<T>(out, includeInactive, false);
    return out;
}

template <typename T>
void GameObject::RemoveComponent() {
    for (const auto& component : _components) {
        if (auto* match = dynamic_cast<T*>(component.get())) {
            RemoveComponent(*match);
            return;
        }
    }
}

template <typename T>
Handle<T> Component::GetComponent() const {
    return GetGameObject().GetComponent<T>();
}

template <typename T>
Handle<T> Component::GetComponentInChildren(bool includeInactive) const {
    return GetGameObject().GetComponentInChildren<T>(includeInactive);
}

template <typename T>
Handle<T> Component::GetComponentInParent(bool includeInactive) const {
    return GetGameObject().GetComponentInParent<T>(includeInactive);
}

}  // namespace engine

// Children walks need the Transform.
#include "engine/scene/Transform.h"

namespace engine {

template <typename T>
void GameObject::CollectInChildren(std::vector<Handle<T>>& out, bool includeInactive,
                                   bool firstOnly) const {
    if (!includeInactive && !_activeInHierarchy) {
        return;
    }
    for (const auto& component : _components) {
        if (auto* match = dynamic_cast<T*>(component.get())) {
            out.emplace_back(match);
            if (firstOnly) {
                return;
            }
        }
    }
    const Transform& t = GetTransform();
    for (int i = 0; i < t.ChildCount(); ++i) {
        t.GetChild(i)->GetGameObject().CollectInChildren<T>(out, includeInactive, firstOnly);
        if (firstOnly && !out.empty()) {
            return;
        }
    }
}

template <typename T>
Handle<T> GameObject::GetComponentInParent(bool includeInactive) const {
    for (const Transform* t = &GetTransform(); t != nullptr; t = t->Parent()) {
        const GameObject& object = t->GetGameObject();
        if (!includeInactive && !object._activeInHierarchy) {
            continue;
        }
        if (auto found = object.GetComponent<T>()) {
            return found;
        }
    }
    return {};
}

}  // namespace engine
