#pragma once
// For test listeners that should live as long as the event they listen to (the test's objects
// end with the test, and their events with them): the Connection is kept until the test program
// ends, when it no longer connects to anything.

#include "engine/base/Connection.h"

#include <utility>
#include <vector>

namespace engine::testing {

inline void KeepConnection(Connection connection) {
    static std::vector<Connection> kept;
    kept.push_back(std::move(connection));
}

}  // namespace engine::testing
