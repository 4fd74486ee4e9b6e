/*
 * Ties an element's colour and hit test to the rectangle on its own object, which is looked up on
 * each call rather than kept.
 */
#include "engine/ui/Graphic.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void Graphic::Awake() {
    RequireRectTransform(GetGameObject());
}

void Graphic::SetColor(Color color) {
    // Setting the same colour leaves the version alone, so a renderer can keep its cached work.
    if (color == _color) {
        return;
    }
    _color = color;
    MarkChanged();
}

RectTransform& Graphic::GetRectTransform() const {
    return RequireRectTransform(GetGameObject());
}

Canvas* Graphic::GetCanvas() const {
    return GetRectTransform().GetCanvas();
}

Color Graphic::EffectiveColor() const {
    return _color.WithAlpha(_color.a * CanvasGroup::EffectiveAlpha(GetGameObject()));
}

bool Graphic::IsHitBy(Vector2 screenPoint) const {
    return GetRectTransform().ContainsScreenPoint(screenPoint);
}

}  // namespace engine
