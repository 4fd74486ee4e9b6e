/*
 * Combines the enabled groups on an object and its ancestors into one alpha or one yes-or-no
 * answer, walking the hierarchy afresh on each query so that nothing has to be refreshed when a
 * group or a parent changes.
 */
#include "engine/ui/CanvasGroup.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace engine {

namespace {
// Visits the enabled groups from `object` upwards until one ignores its parents; `visit` returns
// false to stop early.
template <typename Visit>
void WalkGroups(const GameObject& object, Visit&& visit) {
    for (const Transform* t = &object.GetTransform(); t != nullptr; t = t->Parent()) {
        bool stop = false;
        for (const auto& component : t->GetGameObject().Components()) {
            auto* group = dynamic_cast<const CanvasGroup*>(component.get());
            if (group == nullptr || !group->Enabled()) {
                continue;
            }
            if (!visit(*group)) {
                return;
            }
            // Acted on only after the object's other components are visited, so a second group on
            // the same object still counts.
            stop = stop || group->IgnoreParentGroups();
        }
        if (stop) {
            return;
        }
    }
}
}  // namespace

void CanvasGroup::SetAlpha(float alpha) {
    _alpha = Mathf::Clamp01(alpha);
}

float CanvasGroup::EffectiveAlpha(const GameObject& object) {
    float alpha = 1.0f;
    WalkGroups(object, [&](const CanvasGroup& group) {
        // Two nested groups of 0.5 give 0.25; an object without groups keeps 1.
        alpha *= group.Alpha();
        return true;
    });
    return alpha;
}

bool CanvasGroup::AllowsInteraction(const GameObject& object) {
    bool allowed = true;
    WalkGroups(object, [&](const CanvasGroup& group) {
        // Overwriting is enough, because the first group that refuses ends the walk.
        allowed = group.Interactable();
        return allowed;
    });
    return allowed;
}

bool CanvasGroup::AllowsRaycasts(const GameObject& object) {
    bool allowed = true;
    WalkGroups(object, [&](const CanvasGroup& group) {
        allowed = group.BlocksRaycasts();
        return allowed;
    });
    return allowed;
}

}  // namespace engine
