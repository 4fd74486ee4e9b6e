/*
 * Moves and ends subscriptions, with id 0 marking a handle that has nothing left to disconnect.
 */
#include "engine/base/Connection.h"

namespace engine {

Connection::Connection(Connection&& other) noexcept
    : _target(std::move(other._target)), _key(other._key), _id(other._id) {
    other._id = 0;
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // The old subscription must end before its key and id are overwritten, or this handle
        // could no longer disconnect it.
        Release();
        _target = std::move(other._target);
        _key = other._key;
        _id = other._id;
        other._id = 0;
    }
    return *this;
}

void Connection::Release() {
    if (_id == 0) {
        return;
    }
    if (auto target = _target.lock()) {
        target->Disconnect(_key, _id);
    }
    _id = 0;
    _target.reset();
}

}  // namespace engine
