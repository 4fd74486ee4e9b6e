#pragma once
// Shared by the world's files (World.cpp, WorldActivation.cpp): not part of the scene API.

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

#include <vector>

namespace engine::detail {

// The object's components as they are now, so that a walk calling into them survives callbacks
// adding or removing components.
inline std::vector<Component*> SnapshotComponents(const GameObject& object) {
    std::vector<Component*> snapshot;
    snapshot.reserve(object.Components().size());
    for (const auto& component : object.Components()) {
        snapshot.push_back(component.get());
    }
    return snapshot;
}

}  // namespace engine::detail
