#include "engine/ui/Graphic.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void Graphic::Awake() {
    RequireRectTransform(gameObject());
}

void Graphic::SetColor(Color color) {
    if (color == _color) {
        return;
    }
    _color = color;
    MarkChanged();
}

RectTransform& Graphic::rectTransform() const {
    return RequireRectTransform(gameObject());
}

Canvas* Graphic::canvas() const {
    return rectTransform().canvas();
}

Color Graphic::EffectiveColor() const {
    return _color.WithAlpha(_color.a * CanvasGroup::EffectiveAlpha(gameObject()));
}

bool Graphic::IsHitBy(Vector2 screenPoint) const {
    return rectTransform().ContainsScreenPoint(screenPoint);
}

}  // namespace engine
