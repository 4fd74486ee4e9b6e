/*
 * Stores connections in one component per object, which the first call adds and later calls on the
 * same owner reuse.
 */
#include "engine/scene/ObjectConnections.h"

#include "engine/scene/GameObject.h"

namespace engine {

void KeepWith(GameObject& owner, Connection connection) {
    Handle<ObjectConnections> holder = owner.GetComponent<ObjectConnections>();
    if (!holder) {
        holder = owner.AddComponent<ObjectConnections>();
    }
    holder->Keep(std::move(connection));
}

}  // namespace engine
