/*
 * Turns the mesh of the MeshFilter on the same object into one draw item. The filter is looked up
 * on each call, so a swapped mesh shows up at the next one.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace engine {

Bounds MeshRenderer::LocalBounds() const {
    auto filter = GetComponent<MeshFilter>();
    if (!filter || !filter->SharedMesh()) {
        return Bounds();
    }
    return filter->SharedMesh()->GetBounds();
}

std::shared_ptr<Material> MeshRenderer::DefaultMaterial() const {
    // Created at the first call and then shared by every renderer that falls back to it.
    static const std::shared_ptr<Material> material = Material::Create("Unlit/Texture");
    return material;
}

void MeshRenderer::CollectDraws(const CameraView& /*view*/, DrawList& out) {
    auto filter = GetComponent<MeshFilter>();
    if (!filter || !filter->SharedMesh() || filter->SharedMesh()->VertexCount() == 0) {
        return;
    }
    DrawItem item;
    // The item holds a plain pointer; the filter's shared pointer is what keeps the mesh alive.
    item.mesh = filter->SharedMesh().get();
    item.material = DrawMaterial();
    item.properties = PropertyBlockOrNull();
    item.model = GetTransform().LocalToWorldMatrix();
    item.sortingLayer = SortingLayerID();
    item.sortingOrder = SortingOrder();
    item.sortPoint = GetBounds().center;
    out.Add(item);
}

}  // namespace engine
