#include "engine/physics/Collider.h"

namespace engine {

namespace {
std::vector<Collider*>& LiveColliders() {
    static std::vector<Collider*> colliders;
    return colliders;
}
}  // namespace

const std::vector<Collider*>& Collider::Active() {
    return LiveColliders();
}

void Collider::OnEnable() {
    auto& registry = LiveColliders();
    _activeIndex = static_cast<int>(registry.size());
    registry.push_back(this);
}

// Only reached registered when a world was torn down without callbacks; never leave a dangling
// entry behind.
Collider::~Collider() {
    Unregister();
}

void Collider::OnDisable() {
    Unregister();
}

void Collider::Unregister() {
    auto& registry = LiveColliders();
    if (_activeIndex < 0) {
        return;
    }
    size_t index = static_cast<size_t>(_activeIndex);
    if (index + 1 != registry.size()) {
        registry[index] = registry.back();
        registry[index]->_activeIndex = _activeIndex;
    }
    registry.pop_back();
    _activeIndex = -1;
}

}  // namespace engine
