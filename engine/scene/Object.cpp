/*
 * Ties each object to a shared block through which handles learn that it is gone. The constructor
 * points the block at the object and the destructor clears it. The static calls do nothing for
 * null or dead objects and pass live ones to their World.
 */
#include "engine/scene/Object.h"

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace engine {

namespace {
int64_t g_nextInstanceId = 1;

World* WorldOf(Object* object) {
    if (auto* gameObject = dynamic_cast<GameObject*>(object)) {
        return &gameObject->GetWorld();
    }
    if (auto* component = dynamic_cast<Component*>(object)) {
        return &component->GetGameObject().GetWorld();
    }
    // An Object that is neither a game object nor a component has no world, so the calls below
    // ignore it.
    return nullptr;
}

bool IsAlive(Object* object) {
    return detail::BlockOf(object) != nullptr;
}
}  // namespace

std::shared_ptr<HandleBlock> detail::BlockOf(Object* object) {
    if (object != nullptr && object->_block && object->_block->object != nullptr) {
        return object->_block;
    }
    return nullptr;
}

Object::Object() : _block(std::make_shared<HandleBlock>()), _instanceId(g_nextInstanceId++) {
    _block->object = this;
}

Object::~Object() {
    if (_block) {
        // Handles share ownership of the block, so it can outlive the object; the null makes them
        // read as empty.
        _block->object = nullptr;
    }
}

void Object::Destroy(Object* object, float delaySeconds) {
    if (IsAlive(object)) {
        if (World* world = WorldOf(object)) {
            world->Destroy(*object, delaySeconds);
        }
    }
}

void Object::DestroyImmediate(Object* object) {
    if (IsAlive(object)) {
        if (World* world = WorldOf(object)) {
            world->DestroyImmediate(*object);
        }
    }
}

void Object::DontDestroyOnLoad(Object* object) {
    if (IsAlive(object)) {
        if (World* world = WorldOf(object)) {
            world->DontDestroyOnLoad(*object);
        }
    }
}

}  // namespace engine
