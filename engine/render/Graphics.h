#pragma once
// Drawing outside the cameras' pass: full-target blits with a material, and single meshes with
// a given projection (overlays drawn after the cameras, from a Render-phase handler ordered after
// RenderPipeline::RenderOrder). Main thread.

#include "engine/base/math.h"

#include <memory>

namespace engine {

class Material;
class MaterialPropertyBlock;
class Mesh;
class RenderTexture;
class Texture;

class Graphics {
public:
    // Draws `material` over the whole of `destination` (the screen when null), with `source`
    // (when given) as its "_MainTex". Without a material the source is copied as it is.
    // False when nothing could be drawn (a destroyed target, a shader that does not build).
    static bool Blit(const std::shared_ptr<Texture>& source, RenderTexture* destination,
                     const Material* material = nullptr);
    // Clears the colour and/or depth of `destination` (the screen when null); false when the
    // target cannot be bound.
    static bool ClearRenderTarget(RenderTexture* destination, bool clearDepth, bool clearColor,
                                  Color backgroundColor);
    // Draws `mesh` at once into `destination` (the screen when null) with clip position
    // viewProjection * model * vertex, with the material's blending and depth use.
    static bool DrawMeshNow(Mesh& mesh, const Matrix4x4& model, const Matrix4x4& viewProjection,
                            const Material& material,
                            const MaterialPropertyBlock* properties = nullptr,
                            RenderTexture* destination = nullptr);
};

}  // namespace engine
