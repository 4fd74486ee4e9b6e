/*
 * Submits one draw item per frame view for the sprite's cached quad, placed by the object's
 * transform and tinted through the item. The colour and flips go into the item and not into the
 * mesh, so renderers sharing a sprite can differ in both.
 */
#include "engine/render/SpriteRenderer.h"

#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Transform.h"

namespace engine {

Bounds SpriteRenderer::LocalBounds() const {
    return _sprite ? _sprite->GetBounds() : Bounds();
}

std::shared_ptr<Material> SpriteRenderer::DefaultMaterial() const {
    static const std::shared_ptr<Material> material = Material::Create("Sprites/Default");
    return material;
}

void SpriteRenderer::CollectDraws(const CameraView& /*view*/, DrawList& out) {
    // Holding the texture does not prevent its explicit destruction, so this is tested at each
    // collection.
    if (!_sprite || _sprite->GetTexture()->IsDestroyed()) {
        return;
    }
    static const int mainTex = Shader::PropertyToID("_MainTex");
    GetPropertyBlock(_drawProperties);
    // A `_MainTex` already in the property block wins over the sprite's own texture.
    if (!_drawProperties.FindTexture(mainTex)) {
        _drawProperties.SetTexture(mainTex, _sprite->GetTexture());
    }
    DrawItem item;
    item.mesh = &_sprite->GetMesh();
    item.material = DrawMaterial();
    item.properties = &_drawProperties;
    item.model = GetTransform().LocalToWorldMatrix();
    if (_flipX || _flipY) {
        // Multiplied on the right, the flip acts in local space before the object's transform, so
        // it mirrors about the pivot.
        item.model =
            item.model * Matrix4x4::Scale({_flipX ? -1.0f : 1.0f, _flipY ? -1.0f : 1.0f, 1.0f});
    }
    item.tint = _color;
    item.sortingLayer = SortingLayerID();
    item.sortingOrder = SortingOrder();
    item.sortPoint = GetTransform().Position();
    out.Add(item);
}

}  // namespace engine
