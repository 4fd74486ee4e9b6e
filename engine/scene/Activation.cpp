// The activation walk: an object's active state down its subtree (GameObject::SetActive,
// re-parenting, creation and destruction end here), and each component's Awake/OnEnable/OnDisable
// as its object becomes active or inactive in the hierarchy. The world only owns the walks the
// enabled components join and runs the callbacks.
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/scene/detail/ComponentSnapshot.h"

#include <vector>

namespace engine {

void GameObject::RefreshActive() {
    if (_destroyed) {
        return;
    }
    Transform* parent = _transform->_parent;
    bool parentActive = parent == nullptr || parent->GetGameObject()._activeInHierarchy;
    bool active = parentActive && _activeSelf && !_destroying;
    if (active == _activeInHierarchy) {
        return;  // the children's state depends only on ours and theirs: unchanged too
    }
    _activeInHierarchy = active;
    World::BusyScope busy(*_world);
    for (Component* component : detail::SnapshotComponents(*this)) {
        if (_activeInHierarchy != active) {
            break;  // a callback flipped the object again; that nested refresh did the rest
        }
        if (active) {
            component->Activate();
        } else {
            component->Deactivate();
        }
    }
    std::vector<Transform*> children = _transform->_children;
    for (Transform* child : children) {
        // A child moved elsewhere by a callback was refreshed by that move.
        if (child->_parent == _transform) {
            child->GetGameObject().RefreshActive();
        }
    }
}

void Component::Activate() {
    if (_destroying || _destroyed) {
        return;
    }
    if (!_awakeCalled) {
        _awakeCalled = true;
        _gameObject->GetWorld().Invoke(*this, &Component::Awake, "Awake");
        if (_destroying || _destroyed || !_gameObject->ActiveInHierarchy()) {
            return;
        }
    }
    if (_enabled) {
        Enable();
    }
}

void Component::Enable() {
    if (_enabledCalled || _destroying || _destroyed) {
        return;
    }
    _enabledCalled = true;
    World& world = _gameObject->GetWorld();
    if (_wantsUpdate) {
        world._updateList.Add(*this);
    }
    if (_wantsLateUpdate) {
        world._lateUpdateList.Add(*this);
    }
    if (_wantsStart && !_startCalled) {
        world._startList.Add(*this);
    }
    world.Invoke(*this, &Component::OnEnable, "OnEnable");
}

void Component::Deactivate() {
    if (!_enabledCalled) {
        return;
    }
    _enabledCalled = false;
    World& world = _gameObject->GetWorld();
    world._updateList.Remove(*this);
    world._lateUpdateList.Remove(*this);
    world._startList.Remove(*this);
    world.Invoke(*this, &Component::OnDisable, "OnDisable");
}

}  // namespace engine
