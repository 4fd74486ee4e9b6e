#pragma once
// The colour of one plane visual: its default colour, or the selected colour while the user
// aims at it. The colour goes into the mesh renderer's own property block, so the shared material
// stays as it is; the alpha of the renderer's own material (which the plane fader tweens) scales
// it, so that a recoloured plane still fades. Scene content sets both colours; the default is
// applied once when the component wakes. Lives on the plane visual template.

#include "engine/base/math.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

namespace engine {
class MeshRenderer;
}

namespace trelk {

class ARPlaneColorHandler final : public engine::Component {
public:
    // The id of "_BaseColor", looked up once per process.
    [[nodiscard]] static int BaseColorId();

    ARPlaneColorHandler() = default;

    void SetColors(engine::Color defaultColor, engine::Color selectedColor) {
        _defaultColor = defaultColor;
        _selectedColor = selectedColor;
    }
    [[nodiscard]] engine::Color DefaultColor() const { return _defaultColor; }
    [[nodiscard]] engine::Color SelectedColor() const { return _selectedColor; }
    // The colour last set (before the material's alpha scales it).
    [[nodiscard]] engine::Color CurrentColor() const { return _current; }

    // Nothing happens without a mesh renderer.
    void SetPlaneColor(engine::Color color);
    void SetSelected() { SetPlaneColor(_selectedColor); }
    void SetDefault() { SetPlaneColor(_defaultColor); }

protected:
    void Awake() override;

private:
    engine::Color _defaultColor = engine::Color(1, 1, 1, 0.35f);
    engine::Color _selectedColor = engine::Color(1, 1, 1, 0.6f);
    engine::Color _current;
    engine::Handle<engine::MeshRenderer> _meshRenderer;
    engine::MaterialPropertyBlock _propertyBlock;
};

}  // namespace trelk
