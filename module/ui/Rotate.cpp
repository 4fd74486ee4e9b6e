#include "module/ui/Rotate.h"

#include "engine/base/Time.h"
#include "engine/scene/Transform.h"

namespace trelk {

void Rotate::Update() {
    transform().Rotate(axis, rotationSpeed * engine::Time::deltaTime(), engine::Space::Self);
}

}  // namespace trelk
