#pragma once
// Subscriptions that live as long as a scene object. Scene-building code that wires one object's
// event to others (a button that shows a view) has no owner of its own to keep the Connection, so
// it keeps it with the object: KeepWith(button.GetGameObject(), button.onClick.Subscribe(...)).
// The Connections end when the object is destroyed. Main thread.

#include "engine/base/Connection.h"
#include "engine/scene/Component.h"

#include <vector>

namespace engine {

class ObjectConnections final : public Component {
public:
    void Keep(Connection connection) { _connections.push_back(std::move(connection)); }

private:
    std::vector<Connection> _connections;
};

// Keeps `connection` until `owner` is destroyed.
void KeepWith(GameObject& owner, Connection connection);

}  // namespace engine
