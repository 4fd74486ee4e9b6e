#pragma once
// What a manager instantiates for each new trackable (a plane's visual, the point cloud's
// visual): scene content that the module provides. Create runs on the main thread during the
// session's frame and must build the object at once; returning an empty handle makes the
// manager use a bare object instead.

#include "engine/scene/Fwd.h"
#include "engine/scene/Handle.h"

namespace platform {

class IArObjectTemplate {
public:
    virtual ~IArObjectTemplate() = default;
    // A new object under `parent` at its local origin.
    [[nodiscard]] virtual engine::Handle<engine::GameObject> Create(engine::Transform& parent) = 0;
};

}  // namespace platform
