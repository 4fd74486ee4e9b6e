#include "engine/render/MeshRenderer.h"

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace engine {

Bounds MeshRenderer::localBounds() const {
    auto filter = GetComponent<MeshFilter>();
    if (!filter || !filter->sharedMesh()) {
        return Bounds();
    }
    return filter->sharedMesh()->bounds();
}

std::shared_ptr<Material> MeshRenderer::DefaultMaterial() const {
    static const std::shared_ptr<Material> material = Material::Create("Unlit/Texture");
    return material;
}

void MeshRenderer::CollectDraws(const CameraView& /*view*/, DrawList& out) {
    auto filter = GetComponent<MeshFilter>();
    if (!filter || !filter->sharedMesh() || filter->sharedMesh()->vertexCount() == 0) {
        return;
    }
    DrawItem item;
    item.mesh = filter->sharedMesh().get();
    item.material = drawMaterial();
    item.properties = propertyBlockOrNull();
    item.model = transform().localToWorldMatrix();
    item.sortingLayer = sortingLayerID();
    item.sortingOrder = sortingOrder();
    item.sortPoint = bounds().center;
    out.Add(item);
}

}  // namespace engine
