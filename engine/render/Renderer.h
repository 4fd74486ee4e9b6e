#pragma once
// The base of components that draw: a shared material (or the renderer's own copy), a sorting
// layer and order for transparent drawing, an optional per-renderer property block and the
// world bounds. Enabled renderers on active objects are listed for the pipeline, which asks
// each one, per camera whose culling mask includes its object's layer, for its draw items.
// Subclasses that override OnEnable or OnDisable call the base versions.

#include "engine/base/math.h"
#include "engine/render/DrawList.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/scene/Component.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class Material;

class Renderer : public Component {
public:
    ~Renderer() override;

    // What the renderer draws with when it has no copy of its own; null draws with the class's
    // default material.
    [[nodiscard]] const std::shared_ptr<Material>& SharedMaterial() const {
        return _sharedMaterial;
    }
    void SetSharedMaterial(std::shared_ptr<Material> material);
    // The renderer's own copy of its material, made from the shared one (or the class default) at
    // the first call and drawn with from then on. The renderer owns it.
    [[nodiscard]] const std::shared_ptr<Material>& GetMaterial();
    // The material drawn with now: own copy, else shared, else the class default.
    [[nodiscard]] const Material* DrawMaterial() const;

    // Higher orders draw later (on top) among transparent renderers of the same sorting layer.
    [[nodiscard]] int SortingOrder() const { return _sortingOrder; }
    void SetSortingOrder(int order) { _sortingOrder = order; }
    [[nodiscard]] int SortingLayerID() const { return _sortingLayer; }
    void SetSortingLayerID(int layer) { _sortingLayer = layer; }

    // Overrides of the material's values for this renderer only.
    void GetPropertyBlock(MaterialPropertyBlock& out) const { out = _propertyBlock; }
    void SetPropertyBlock(const MaterialPropertyBlock& block) { _propertyBlock = block; }
    [[nodiscard]] bool HasPropertyBlock() const { return !_propertyBlock.IsEmpty(); }

    // The geometry's box in local space and its axis-aligned box in world space.
    [[nodiscard]] virtual Bounds LocalBounds() const = 0;
    [[nodiscard]] virtual Bounds GetBounds() const;

    // For the pipeline: enabled renderers on active objects, in no particular order.
    [[nodiscard]] static const std::vector<Renderer*>& AllRenderers();
    // Increases each time a renderer is enabled; ties in sorting fall back to it.
    [[nodiscard]] uint64_t EnableSequence() const { return _enableSequence; }

    // Adds what this renderer draws for `view`. Main thread, Render phase.
    virtual void CollectDraws(const CameraView& view, DrawList& out) = 0;

protected:
    Renderer() = default;
    void OnEnable() override;
    void OnDisable() override;
    // The material drawn with when none is set.
    [[nodiscard]] virtual std::shared_ptr<Material> DefaultMaterial() const = 0;
    // The property block to hand to draw items: null when empty.
    [[nodiscard]] const MaterialPropertyBlock* PropertyBlockOrNull() const {
        return _propertyBlock.IsEmpty() ? nullptr : &_propertyBlock;
    }

private:
    void Unregister();

    std::shared_ptr<Material> _sharedMaterial;
    std::shared_ptr<Material> _ownMaterial;
    mutable std::shared_ptr<Material> _defaultMaterial;
    MaterialPropertyBlock _propertyBlock;
    int _sortingOrder = 0;
    int _sortingLayer = 0;
    int _registryIndex = -1;
    uint64_t _enableSequence = 0;
};

// World-space axis-aligned box around `local` transformed by `matrix`.
[[nodiscard]] Bounds TransformBounds(const Matrix4x4& matrix, const Bounds& local);

}  // namespace engine
