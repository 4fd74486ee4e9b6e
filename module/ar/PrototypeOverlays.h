#pragma once
// The overlays of the prototype scene's hosting and resolving views: groups that fade in and out
// in 0.25 s, on the view as the fade's runner.

#include "engine/ui/Fwd.h"

namespace engine {
class Component;
}

namespace trelk::PrototypeOverlays {

inline constexpr float FadeSeconds = 0.25f;

// Fades `group` (null: nothing) in when `alpha` is above 0, else out.
void FadeTo(engine::CanvasGroup* group, engine::Component* runner, float alpha);
// Activates the group's object at alpha 0 (null: nothing).
void Reset(engine::CanvasGroup* group);

}  // namespace trelk::PrototypeOverlays
