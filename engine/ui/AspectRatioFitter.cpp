/*
 * Keeps a rectangle at a fixed width-to-height ratio, either by deriving one side from the other
 * or by sizing it inside or around its parent. The setters store a value and ask for a new layout,
 * and ApplyLayout does the sizing. Sizes and positions already within a small tolerance are not
 * written again.
 */
#include "engine/ui/AspectRatioFitter.h"

#include "engine/ui/RectTransform.h"

#include <cmath>

namespace engine {

namespace {
constexpr float MinRatio = 0.001f;
constexpr float MaxRatio = 1000.0f;

bool Near(float a, float b) {
    return std::abs(a - b) < 1e-4f;
}
bool Near(Vector2 a, Vector2 b) {
    return Near(a.x, b.x) && Near(a.y, b.y);
}
}  // namespace

void AspectRatioFitter::SetMode(AspectMode mode) {
    _mode = mode;
    ApplyIfActive();
}

void AspectRatioFitter::SetAspectRatio(float ratio) {
    // NaN and infinity become 1, and the lower bound keeps 0 or negative input from reaching the
    // divisions in ApplyLayout.
    _aspectRatio = std::isfinite(ratio) ? Mathf::Clamp(ratio, MinRatio, MaxRatio) : 1.0f;
    ApplyIfActive();
}

void AspectRatioFitter::ApplyLayout() {
    RectTransform& rect = GetRectTransform();
    const Rect own = rect.GetRect();
    switch (_mode) {
        case AspectMode::None:
            return;
        case AspectMode::WidthControlsHeight:
            if (!Near(own.height, own.width / _aspectRatio)) {
                rect.SetSizeWithCurrentAnchors(RectAxis::Vertical, own.width / _aspectRatio);
            }
            return;
        case AspectMode::HeightControlsWidth:
            if (!Near(own.width, own.height * _aspectRatio)) {
                rect.SetSizeWithCurrentAnchors(RectAxis::Horizontal, own.height * _aspectRatio);
            }
            return;
        case AspectMode::FitInParent:
        case AspectMode::EnvelopeParent:
            break;
    }
    RectTransform* parent = rect.ParentRectTransform();
    if (parent == nullptr) {
        return;
    }
    const Vector2 available = parent->GetRect().Size();
    Vector2 size = available;
    if (available.x > 0.0f && available.y > 0.0f) {
        // For a 400 x 200 parent and ratio 1, fitting takes the height and gives 200 x 200, while
        // enveloping takes the width and gives 400 x 400.
        const bool wider = available.x / available.y > _aspectRatio;
        // Fitting matches the tighter side; enveloping the looser one.
        const bool matchHeight = (_mode == AspectMode::FitInParent) == wider;
        size = matchHeight ? Vector2(available.y * _aspectRatio, available.y)
                           : Vector2(available.x, available.x / _aspectRatio);
    }
    // With the anchors stretched over the parent, the size delta is the difference from the
    // parent's size: (-200, 0) or (0, 200) in that example.
    const Vector2 sizeDelta = size - available;
    if (rect.AnchorMin() != Vector2::Zero() || rect.AnchorMax() != Vector2::One()) {
        rect.SetAnchors(Vector2::Zero(), Vector2::One());
    }
    if (!Near(rect.AnchoredPosition(), Vector2::Zero())) {
        rect.SetAnchoredPosition(Vector2::Zero());
    }
    if (!Near(rect.SizeDelta(), sizeDelta)) {
        rect.SetSizeDelta(sizeDelta);
    }
}

}  // namespace engine
