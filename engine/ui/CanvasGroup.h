#pragma once
// Opacity and interaction for a whole UI subtree. Groups nest: the alpha of everything below is
// the product of the alphas of the enabled groups above it, interaction and hit-testing are
// allowed only when every one of them allows it. A group with `ignoreParentGroups` starts the
// chain afresh. A disabled group has no effect.
//
// `blocksRaycasts` false lets the pointer through the subtree to whatever is below it;
// `interactable` false leaves it hit-testable (it still blocks) but its controls take no clicks.

#include "engine/scene/Component.h"
#include "engine/ui/Fwd.h"

namespace engine {

class CanvasGroup final : public Component {
public:
    // 0 .. 1 (clamped).
    [[nodiscard]] float Alpha() const { return _alpha; }
    void SetAlpha(float alpha);
    [[nodiscard]] bool Interactable() const { return _interactable; }
    void SetInteractable(bool value) { _interactable = value; }
    [[nodiscard]] bool BlocksRaycasts() const { return _blocksRaycasts; }
    void SetBlocksRaycasts(bool value) { _blocksRaycasts = value; }
    [[nodiscard]] bool IgnoreParentGroups() const { return _ignoreParentGroups; }
    void SetIgnoreParentGroups(bool value) { _ignoreParentGroups = value; }

    // The combined effect of the groups on `object` and above it.
    [[nodiscard]] static float EffectiveAlpha(const GameObject& object);
    [[nodiscard]] static bool AllowsInteraction(const GameObject& object);
    [[nodiscard]] static bool AllowsRaycasts(const GameObject& object);

private:
    float _alpha = 1.0f;
    bool _interactable = true;
    bool _blocksRaycasts = true;
    bool _ignoreParentGroups = false;
};

}  // namespace engine
