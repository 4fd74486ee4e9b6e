#pragma once
// Draws the mesh of the MeshFilter on its object with its material ("Unlit/Texture", white, when
// none is set). Opaque or transparent by the material's queue; the per-renderer property block
// overrides material values for this renderer only (a plane's highlight colour).

#include "engine/render/Renderer.h"

namespace engine {

class MeshRenderer final : public Renderer {
public:
    MeshRenderer() = default;

    // The filter's mesh bounds (zero size at the origin without mesh).
    [[nodiscard]] Bounds LocalBounds() const override;
    void CollectDraws(const CameraView& view, DrawList& out) override;

protected:
    [[nodiscard]] std::shared_ptr<Material> DefaultMaterial() const override;
};

}  // namespace engine
