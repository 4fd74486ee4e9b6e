#pragma once
// The base of everything attached to a game object. The object owns its components; users hold
// `Handle`s to them.
//
// Lifecycle (each callback runs on the main thread, in the order below for one component):
//   Awake       once, when the component is added to an object that is active in the hierarchy,
//               otherwise when the object first becomes active. Runs even when disabled.
//   OnEnable    each time it becomes enabled while its object is active in the hierarchy.
//   Start       once, at the start of the first Update phase after it was first enabled (a
//               component added during a frame's Update gets it in the next frame), before its
//               first Update or LateUpdate.
//   Update      every frame in the frame loop's Update phase, while enabled and active.
//   LateUpdate  every frame in the LateUpdate phase, while enabled and active.
//   OnDisable   each time it stops being enabled and active (disabled, object deactivated, or
//               about to be destroyed).
//   OnDestroy   once, when destroyed, if it had been awoken.
// Activation walks the hierarchy parent first: an object's components in the order they were
// added, then its children in sibling order. Deactivation and destruction walk the same order.
// Update and LateUpdate run only for classes that override them, in the order components became
// enabled. Exceptions escaping a callback are logged and the walk goes on.

#include "engine/scene/Fwd.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Object.h"

#include <string>
#include <type_traits>
#include <vector>

namespace engine {

class Component : public Object {
public:
    ~Component() override;

    // The owning object; valid for the component's whole life.
    [[nodiscard]] GameObject& GetGameObject() const;
    [[nodiscard]] Transform& GetTransform() const;
    [[nodiscard]] const std::string& Name() const;

    [[nodiscard]] bool Enabled() const { return _enabled; }
    // Enabling an awoken component of an active object calls OnEnable, disabling calls OnDisable.
    void SetEnabled(bool enabled);
    // True between OnEnable and OnDisable.
    [[nodiscard]] bool IsActiveAndEnabled() const { return _enabledCalled; }

    // Shortcuts to the same calls on the owning object.
    template <typename T>
    [[nodiscard]] Handle<T> GetComponent() const;
    template <typename T>
    [[nodiscard]] Handle<T> GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    [[nodiscard]] Handle<T> GetComponentInParent(bool includeInactive = false) const;
    [[nodiscard]] bool CompareTag(const std::string& tag) const;

protected:
    // The owning object is already set while the derived constructor runs (when created through
    // AddComponent), so constructors may read gameObject() and transform().
    Component();

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class GameObject;
    friend class World;
    friend struct ComponentTraits;

    enum ListSlot { UpdateSlot, LateUpdateSlot, StartSlot, SlotCount };

    // The activation walk's steps for this component (Activation.cpp): Awake once, then OnEnable
    // and joining the world's walks when enabled / leaving them and OnDisable.
    void Activate();
    void Enable();
    void Deactivate();

    // Set while a component constructor runs inside AddComponent, so the base constructor can pick
    // up its owner. Main thread only, like everything in the scene.
    static inline GameObject* s_constructingOwner = nullptr;

    GameObject* _gameObject = nullptr;
    int _listIndex[SlotCount] = {-1, -1, -1};
    bool _enabled = true;
    bool _wantsUpdate = false;
    bool _wantsLateUpdate = false;
    bool _wantsStart = true;
    bool _awakeCalled = false;
    bool _enabledCalled = false;
    bool _startCalled = false;
    bool _destroying = false;
    bool _destroyed = false;
};

// Which per-frame callbacks a component class overrides, so that only those join the walks.
// A callback declared private or protected in the class cannot be named here; it is then
// overridden, since only an override could hide the base one.
struct ComponentTraits {
    template <typename T>
    static constexpr bool OverridesUpdate() {
        if constexpr (requires { &T::Update; }) {
            return !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
        } else {
            return true;
        }
    }
    template <typename T>
    static constexpr bool OverridesLateUpdate() {
        if constexpr (requires { &T::LateUpdate; }) {
            return !std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>;
        } else {
            return true;
        }
    }
};

}  // namespace engine
