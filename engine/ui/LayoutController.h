#pragma once
// The base of components that set rectangles from a rule: their own (an aspect-ratio fitter) or
// their children's (a grid). A controller applies its rule when it is enabled and when one of its
// properties changes, and again in the layout pass that runs before each frame is drawn (the
// canvas renderer calls UpdateLayouts), so that a parent that changed size or children added and
// removed reach it. In the pass parents apply before their children. Rectangles a controller
// sets are its to set: other writes to them last until the next pass.
// Subclasses that override Awake, OnEnable or OnDisable call the base versions.

#include "engine/scene/Component.h"
#include "engine/ui/Fwd.h"

namespace engine {

class LayoutController : public Component {
public:
    // Sets the rectangles the rule decides. Main thread.
    virtual void ApplyLayout() = 0;

    // Applies every enabled controller on an active object, outer ones first.
    static void UpdateLayouts();

protected:
    LayoutController() = default;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    [[nodiscard]] RectTransform& GetRectTransform() const;
    // ApplyLayout when enabled on an active object (after a property changed).
    void ApplyIfActive();

private:
    int _registryIndex = -1;
};

}  // namespace engine
