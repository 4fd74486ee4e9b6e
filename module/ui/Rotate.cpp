/*
 * Scales the turn by frame time: 90 at 0.02 s gives 1.8 degrees.
 */
#include "module/ui/Rotate.h"

#include "engine/base/Time.h"
#include "engine/scene/Transform.h"

namespace trelk {

void Rotate::Update() {
    GetTransform().Rotate(axis, rotationSpeed * engine::Time::DeltaTime(), engine::Space::Self);
}

}  // namespace trelk
