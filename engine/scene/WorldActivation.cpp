// The activation walk: an object's active state down its subtree, and each component's
// Awake/OnEnable/OnDisable as its object becomes active or inactive in the hierarchy. World.cpp
// keeps ownership, the frame phases and destruction.
#include "engine/scene/World.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/detail/ComponentSnapshot.h"

#include <vector>

namespace engine {

void World::RefreshActive(GameObject& object) {
    if (object._destroyed) {
        return;
    }
    Transform* parent = object._transform->_parent;
    bool parentActive = parent == nullptr || parent->GetGameObject()._activeInHierarchy;
    bool active = parentActive && object._activeSelf && !object._destroying;
    if (active == object._activeInHierarchy) {
        return;  // the children's state depends only on ours and theirs: unchanged too
    }
    object._activeInHierarchy = active;
    ++_busy;
    for (Component* component : detail::SnapshotComponents(object)) {
        if (object._activeInHierarchy != active) {
            break;  // a callback flipped the object again; that nested refresh did the rest
        }
        if (active) {
            ActivateComponent(*component);
        } else {
            DeactivateComponent(*component);
        }
    }
    std::vector<Transform*> children = object._transform->_children;
    for (Transform* child : children) {
        // A child moved elsewhere by a callback was refreshed by that move.
        if (child->_parent == object._transform) {
            RefreshActive(child->GetGameObject());
        }
    }
    --_busy;
}

void World::ActivateComponent(Component& component) {
    if (component._destroying || component._destroyed) {
        return;
    }
    if (!component._awakeCalled) {
        component._awakeCalled = true;
        Invoke(component, &Component::Awake, "Awake");
        if (component._destroying || component._destroyed ||
            !component._gameObject->_activeInHierarchy) {
            return;
        }
    }
    if (component._enabled) {
        EnableComponent(component);
    }
}

void World::EnableComponent(Component& component) {
    if (component._enabledCalled || component._destroying || component._destroyed) {
        return;
    }
    component._enabledCalled = true;
    if (component._wantsUpdate) {
        _updateList.Add(component);
    }
    if (component._wantsLateUpdate) {
        _lateUpdateList.Add(component);
    }
    if (component._wantsStart && !component._startCalled) {
        _startList.Add(component);
    }
    Invoke(component, &Component::OnEnable, "OnEnable");
}

void World::DeactivateComponent(Component& component) {
    if (!component._enabledCalled) {
        return;
    }
    component._enabledCalled = false;
    _updateList.Remove(component);
    _lateUpdateList.Remove(component);
    _startList.Remove(component);
    Invoke(component, &Component::OnDisable, "OnDisable");
}

}  // namespace engine
