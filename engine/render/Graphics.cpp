/*
 * Draws or clears at once into a render texture, or the screen when the destination is null. Each
 * call checks for the main thread, binds its target and only then draws or clears, because those
 * steps act on whichever target is bound. A target that cannot be bound gives false.
 */
#include "engine/render/Graphics.h"

#include "engine/render/GlInternal.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"

namespace engine {

bool Graphics::Blit(const std::shared_ptr<Texture>& source, RenderTexture* destination,
                    const Material* material) {
    gl::RequireMainThread("Graphics::Blit");
    // Made on the first call, after the thread check, and shared by later ones.
    static const std::shared_ptr<Material> copy = Material::Create("Camera/Background");
    if (!RenderBackend::BindTarget(destination)) {
        return false;
    }
    MaterialPropertyBlock properties;
    // Without a source nothing is overridden, and the material draws with its own textures.
    if (source) {
        properties.SetTexture("_MainTex", source);
    }
    return RenderBackend::DrawFullScreen(material != nullptr ? *material : *copy,
                                         source ? &properties : nullptr);
}

bool Graphics::ClearRenderTarget(RenderTexture* destination, bool clearDepth, bool clearColor,
                                 Color backgroundColor) {
    gl::RequireMainThread("Graphics::ClearRenderTarget");
    if (!RenderBackend::BindTarget(destination)) {
        return false;
    }
    RenderBackend::Clear(clearColor, clearDepth, backgroundColor);
    return true;
}

bool Graphics::DrawMeshNow(Mesh& mesh, const Matrix4x4& model, const Matrix4x4& viewProjection,
                           const Material& material, const MaterialPropertyBlock* properties,
                           RenderTexture* destination) {
    gl::RequireMainThread("Graphics::DrawMeshNow");
    if (!RenderBackend::BindTarget(destination)) {
        return false;
    }
    DrawItem item;
    item.mesh = &mesh;
    item.material = &material;
    item.properties = properties;
    item.model = model;
    CameraView view;
    // Only the combined matrix is set; the view's other fields keep their defaults.
    view.viewProjection = viewProjection;
    return RenderBackend::Draw(item, view);
}

}  // namespace engine
