/*
 * Links a component to its owner and turns changes of its enabled flag into the activation steps.
 * The name, tag and transform calls go through GetGameObject, so they throw when there is no
 * owner.
 */
#include "engine/scene/Component.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

#include <stdexcept>

namespace engine {

Component::Component() : _gameObject(s_constructingOwner) {
}

Component::~Component() = default;

GameObject& Component::GetGameObject() const {
    if (_gameObject == nullptr) {
        throw std::logic_error(
            "Component has no game object: create components with GameObject::AddComponent");
    }
    return *_gameObject;
}

Transform& Component::GetTransform() const {
    return GetGameObject().GetTransform();
}

const std::string& Component::Name() const {
    return GetGameObject().Name();
}

bool Component::CompareTag(const std::string& tag) const {
    return GetGameObject().CompareTag(tag);
}

void Component::SetEnabled(bool enabled) {
    if (_enabled == enabled) {
        return;
    }
    _enabled = enabled;
    if (_destroying || _destroyed || _gameObject == nullptr) {
        return;
    }
    if (enabled) {
        // Before Awake only the flag changes: Activate reads it later and calls Enable after
        // Awake, which keeps OnEnable from running first.
        if (_awakeCalled && _gameObject->ActiveInHierarchy()) {
            Enable();
        }
    } else {
        Deactivate();
    }
    _gameObject->GetWorld().ReleaseIfIdle();
}

}  // namespace engine
