/*
 * Tints a plane's mesh through the renderer's property block, scaled by the alpha its material has
 * at the moment of the call.
 */
#include "module/ar/ARPlaneColorHandler.h"

#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"

namespace trelk {

int ARPlaneColorHandler::BaseColorId() {
    static const int id = engine::Shader::PropertyToID("_BaseColor");
    return id;
}

void ARPlaneColorHandler::Awake() {
    _meshRenderer = GetComponent<engine::MeshRenderer>();
    SetDefault();
}

void ARPlaneColorHandler::SetPlaneColor(engine::Color color) {
    engine::MeshRenderer* renderer = _meshRenderer.Get();
    if (renderer == nullptr) {
        return;
    }
    _current = color;
    const engine::Material* own = renderer->DrawMaterial();
    // A colour alpha of 0.6 on a material faded to 0.5 gives 0.3; without a material the factor is
    // 1.
    const float fade = own != nullptr ? own->GetColor(BaseColorId()).a : 1.0f;
    // Read back first so that other properties in the block survive.
    renderer->GetPropertyBlock(_propertyBlock);
    _propertyBlock.SetColor(BaseColorId(), color.WithAlpha(color.a * fade));
    renderer->SetPropertyBlock(_propertyBlock);
}

}  // namespace trelk
