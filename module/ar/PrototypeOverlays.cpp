/*
 * Wraps UIUtils for the overlays with one shared fade length, and turns a missing group into a
 * no-op so callers need not check their handles.
 */
#include "module/ar/PrototypeOverlays.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "module/ui/UIUtils.h"

namespace trelk::PrototypeOverlays {

// Only the sign of `alpha` counts: 0.3 and 1 both choose FadeIn.
void FadeTo(engine::CanvasGroup* group, engine::Component* runner, float alpha) {
    if (group == nullptr) {
        return;
    }
    FadeOptions options;
    options.Duration = FadeSeconds;
    (void)UIUtils::Fade(*group, runner, alpha > 0.0f ? FadeMode::FadeIn : FadeMode::FadeOut,
                        options);
}

void Reset(engine::CanvasGroup* group) {
    if (group != nullptr) {
        group->GetGameObject().SetActive(true);
        UIUtils::Opacity(*group, 0.0f, false);
    }
}

}  // namespace trelk::PrototypeOverlays
