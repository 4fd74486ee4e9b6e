#pragma once
// A picture on a UI rectangle: a sprite (or a plain colour when none) tinted by the colour, shown
// whole (simple), stretched around fixed corners (sliced, by the sprite's border), or partly
// filled. Filled images show `fillAmount` of the rectangle, growing from one edge (horizontal,
// vertical) or sweeping around a corner (radial 90), an edge's mid-point (radial 180) or the
// centre (radial 360); `FilledPolygon` gives the visible area so that drawing and tests agree on
// it. With `preserveAspect` a simple or filled image keeps its sprite's aspect ratio inside the
// rectangle, about the pivot. Hits cover the whole rectangle, filled or not.

#include "engine/ui/Graphic.h"

#include <memory>
#include <vector>

namespace engine {

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
// Where the fill starts. Horizontal: Left, Right. Vertical: Bottom, Top.
// Radial90: the corner it sweeps around (BottomLeft, TopLeft, TopRight, BottomRight).
// Radial180: the edge whose mid-point it sweeps around (Bottom, Left, Top, Right).
// Radial360: the edge the sweep starts from (Bottom, Right, Top, Left).
enum class FillOrigin { Left = 0, Right = 1, Bottom = 0, Top = 1 };
enum class Origin90 { BottomLeft = 0, TopLeft = 1, TopRight = 2, BottomRight = 3 };
enum class Origin180 { Bottom = 0, Left = 1, Top = 2, Right = 3 };
enum class RadialOrigin { Bottom = 0, Right = 1, Top = 2, Left = 3 };

class UiImage final : public Graphic {
public:
    // Null shows the colour alone. Shared with whoever loaded it (the asset catalogue).
    [[nodiscard]] const std::shared_ptr<Sprite>& GetSprite() const { return _sprite; }
    void SetSprite(std::shared_ptr<Sprite> sprite);

    [[nodiscard]] ImageType Type() const { return _type; }
    void SetType(ImageType type);
    [[nodiscard]] FillMethod GetFillMethod() const { return _fillMethod; }
    void SetFillMethod(FillMethod method);
    // 0 .. 1 (clamped).
    [[nodiscard]] float FillAmount() const { return _fillAmount; }
    void SetFillAmount(float amount);
    // For horizontal and vertical fills: 0 grows from the left/bottom, 1 from the right/top.
    // For radial fills: an Origin90, Origin180 or RadialOrigin value.
    [[nodiscard]] int GetFillOrigin() const { return _fillOrigin; }
    void SetFillOrigin(int origin);
    [[nodiscard]] bool FillClockwise() const { return _fillClockwise; }
    void SetFillClockwise(bool clockwise);
    [[nodiscard]] bool PreserveAspect() const { return _preserveAspect; }
    void SetPreserveAspect(bool value);

    // The visible area in the element's own space (relative to its pivot), counter-clockwise for
    // edge fills and as a fan from the sweep's centre for radial ones. Empty when nothing is
    // visible. The second form fills `area` instead of the rectangle (an aspect-kept picture).
    [[nodiscard]] std::vector<Vector2> FilledPolygon() const;
    [[nodiscard]] std::vector<Vector2> FilledPolygon(const Rect& area) const;

private:
    std::shared_ptr<Sprite> _sprite;
    ImageType _type = ImageType::Simple;
    FillMethod _fillMethod = FillMethod::Radial360;
    float _fillAmount = 1.0f;
    int _fillOrigin = 0;
    bool _fillClockwise = true;
    bool _preserveAspect = false;
};

}  // namespace engine
