#pragma once
// Keeps its rectangle at a width-to-height ratio: by setting the height from the width, the
// width from the height, or by filling the parent's rectangle (anchors stretched over it,
// centred on it): as large as fits inside it (FitInParent) or as small as covers it
// (EnvelopeParent, a camera picture that fills the screen and is cut at two sides).

#include "engine/ui/LayoutController.h"

namespace engine {

enum class AspectMode {
    None,
    WidthControlsHeight,
    HeightControlsWidth,
    FitInParent,
    EnvelopeParent
};

class AspectRatioFitter final : public LayoutController {
public:
    [[nodiscard]] AspectMode Mode() const { return _mode; }
    void SetMode(AspectMode mode);
    // Width divided by height; kept above zero.
    [[nodiscard]] float AspectRatio() const { return _aspectRatio; }
    void SetAspectRatio(float ratio);

    void ApplyLayout() override;

private:
    AspectMode _mode = AspectMode::None;
    float _aspectRatio = 1.0f;
};

}  // namespace engine
