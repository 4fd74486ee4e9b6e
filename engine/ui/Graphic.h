#pragma once
// The base of everything a canvas draws (images, texts). Holds the colour and whether the
// element takes pointer hits; its rectangle is the RectTransform on the same object. Graphics
// draw and take hits in hierarchy order within their canvas: later siblings and children lie on
// top.
//
// `version()` counts visible changes, so that a renderer (engine/render's CanvasRenderer) can
// keep what did not change (text layouts).

#include "engine/base/math.h"
#include "engine/scene/Component.h"
#include "engine/ui/Fwd.h"

#include <cstdint>

namespace engine {

class Graphic : public Component {
public:
    [[nodiscard]] Color GetColor() const { return _color; }
    void SetColor(Color color);
    // Takes pointer hits (and so blocks what lies below it). On by default.
    [[nodiscard]] bool RaycastTarget() const { return _raycastTarget; }
    void SetRaycastTarget(bool value) { _raycastTarget = value; }

    [[nodiscard]] RectTransform& GetRectTransform() const;
    [[nodiscard]] Canvas* GetCanvas() const;
    // The colour as drawn: its alpha multiplied by the enclosing opacity groups.
    [[nodiscard]] Color EffectiveColor() const;

    // Whether a screen point hits this graphic (its rectangle, seen through its canvas).
    [[nodiscard]] virtual bool IsHitBy(Vector2 screenPoint) const;

    [[nodiscard]] uint64_t Version() const { return _version; }

protected:
    Graphic() = default;
    void Awake() override;
    void MarkChanged() { ++_version; }

private:
    Color _color = Color::White();
    bool _raycastTarget = true;
    uint64_t _version = 0;
};

}  // namespace engine
