/*
 * Tests screen points against its own rectangle; points that cannot be mapped onto the rectangle's
 * plane fail as well.
 */
#include "engine/ui/RectMask.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void RectMask::Awake() {
    RequireRectTransform(GetGameObject());
}

bool RectMask::Passes(Vector2 screenPoint) const {
    if (!IsActiveAndEnabled()) {
        return true;
    }
    auto rect = GetComponent<RectTransform>();
    return rect && rect->ContainsScreenPoint(screenPoint);
}

}  // namespace engine
