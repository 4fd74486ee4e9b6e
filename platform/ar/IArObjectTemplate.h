#pragma once
// What a manager instantiates for each new trackable (a plane's visual, the point cloud's
// visual): scene content that the module provides. What the managers assume of it:
// - Threads: Create runs on the main thread, inside the session's frame step.
// - Timing: it builds the object at once (no loads to wait for); the manager positions and
//   fills the object right after it returns, in the same frame.
// - Errors: returning an empty handle makes the manager use a bare object instead; so does a
//   template that throws (std::exception), after an error line naming the manager's template.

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
