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
    _aspectRatio = std::isfinite(ratio) ? Mathf::Clamp(ratio, MinRatio, MaxRatio) : 1.0f;
    ApplyIfActive();
}

void AspectRatioFitter::ApplyLayout() {
    RectTransform& rect = rectTransform();
    const Rect own = rect.rect();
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
    RectTransform* parent = rect.parentRectTransform();
    if (parent == nullptr) {
        return;
    }
    const Vector2 available = parent->rect().size();
    Vector2 size = available;
    if (available.x > 0.0f && available.y > 0.0f) {
        const bool wider = available.x / available.y > _aspectRatio;
        // Fitting matches the tighter side; enveloping the looser one.
        const bool matchHeight = (_mode == AspectMode::FitInParent) == wider;
        size = matchHeight ? Vector2(available.y * _aspectRatio, available.y)
                           : Vector2(available.x, available.x / _aspectRatio);
    }
    const Vector2 sizeDelta = size - available;
    if (rect.anchorMin() != Vector2::zero() || rect.anchorMax() != Vector2::one()) {
        rect.SetAnchors(Vector2::zero(), Vector2::one());
    }
    if (!Near(rect.anchoredPosition(), Vector2::zero())) {
        rect.SetAnchoredPosition(Vector2::zero());
    }
    if (!Near(rect.sizeDelta(), sizeDelta)) {
        rect.SetSizeDelta(sizeDelta);
    }
}

}  // namespace engine
