#pragma once
// Clips its subtree to its own rectangle: pointer hits outside it do not reach the elements
// below it (a scrolling list's cells outside the viewport). Drawing clips the same way (the
// canvas renderer's scissor rectangle).

#include "engine/base/math.h"
#include "engine/scene/Component.h"
#include "engine/ui/Fwd.h"

namespace engine {

class RectMask final : public Component {
public:
    // False when the point lies outside the mask's rectangle (true for a disabled mask).
    [[nodiscard]] bool Passes(Vector2 screenPoint) const;

protected:
    void Awake() override;
};

}  // namespace engine
