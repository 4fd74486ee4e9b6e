#include "engine/scene/Component.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

#include <stdexcept>

namespace engine {

Component::Component() : _gameObject(GameObject::s_constructingOwner) {
}

Component::~Component() = default;

GameObject& Component::gameObject() const {
    if (_gameObject == nullptr) {
        throw std::logic_error(
            "Component has no game object: create components with GameObject::AddComponent");
    }
    return *_gameObject;
}

Transform& Component::transform() const {
    return gameObject().transform();
}

const std::string& Component::name() const {
    return gameObject().name();
}

bool Component::CompareTag(const std::string& tag) const {
    return gameObject().CompareTag(tag);
}

void Component::SetEnabled(bool enabled) {
    if (_enabled == enabled) {
        return;
    }
    _enabled = enabled;
    if (_destroying || _destroyed || _gameObject == nullptr) {
        return;
    }
    World& world = _gameObject->world();
    if (enabled) {
        if (_awakeCalled && _gameObject->activeInHierarchy()) {
            world.EnableComponent(*this);
        }
    } else {
        world.DeactivateComponent(*this);
    }
    world.ReleaseIfIdle();
}

}  // namespace engine
