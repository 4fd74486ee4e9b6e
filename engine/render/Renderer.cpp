/*
 * Keeps the process-wide list of enabled renderers and settles which material each one draws with.
 * OnEnable appends to the list, and OnDisable and the destructor both leave it through Unregister.
 * Each renderer stores its own slot in _registryIndex, with -1 for unlisted, so neither step
 * searches the list. There is no lock, and enabling or disabling a renderer changes the very
 * vector AllRenderers returns, so don't do either while looping over it.
 */
#include "engine/render/Renderer.h"

#include "engine/render/Material.h"
#include "engine/scene/Transform.h"

namespace engine {

namespace {

std::vector<Renderer*>& LiveRenderers() {
    static std::vector<Renderer*> renderers;
    return renderers;
}

uint64_t g_nextSequence = 1;

}  // namespace

Bounds TransformBounds(const Matrix4x4& matrix, const Bounds& local) {
    Vector3 center = matrix.MultiplyPoint3x4(local.center);
    Vector3 e = local.extents;
    // Extents of the box's image: the absolute matrix applied to the local extents.
    Vector3 extents;
    // A quarter turn about z takes extents (2, 1, 0) to (1, 2, 0); without the absolute values the
    // -1 in the first row would give a negative extent.
    for (int row = 0; row < 3; ++row) {
        extents[row] = std::abs(matrix(row, 0)) * e.x + std::abs(matrix(row, 1)) * e.y +
                       std::abs(matrix(row, 2)) * e.z;
    }
    Bounds out;
    out.center = center;
    out.extents = extents;
    return out;
}

Renderer::~Renderer() {
    Unregister();
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
    _sharedMaterial = std::move(material);
    // The own copy wins in DrawMaterial, so keeping it would hide the new shared material. Changes
    // made to that copy are lost.
    _ownMaterial.reset();
}

const std::shared_ptr<Material>& Renderer::GetMaterial() {
    if (!_ownMaterial) {
        const Material* source = DrawMaterial();
        _ownMaterial = std::make_shared<Material>(*source);
        _ownMaterial->SetName(source->Name() + " (Instance)");
    }
    return _ownMaterial;
}

const Material* Renderer::DrawMaterial() const {
    if (_ownMaterial) {
        return _ownMaterial.get();
    }
    if (_sharedMaterial) {
        return _sharedMaterial.get();
    }
    // Made at the first need and kept. GetMaterial dereferences the result, so DefaultMaterial
    // must not return null.
    if (!_defaultMaterial) {
        _defaultMaterial = DefaultMaterial();
    }
    return _defaultMaterial.get();
}

Bounds Renderer::GetBounds() const {
    return TransformBounds(GetTransform().LocalToWorldMatrix(), LocalBounds());
}

const std::vector<Renderer*>& Renderer::AllRenderers() {
    return LiveRenderers();
}

void Renderer::OnEnable() {
    if (_registryIndex >= 0) {
        return;
    }
    auto& registry = LiveRenderers();
    _registryIndex = static_cast<int>(registry.size());
    registry.push_back(this);
    _enableSequence = g_nextSequence++;
}

void Renderer::OnDisable() {
    Unregister();
}

void Renderer::Unregister() {
    if (_registryIndex < 0) {
        return;
    }
    auto& registry = LiveRenderers();
    auto index = static_cast<size_t>(_registryIndex);
    // The last entry fills the gap: removing B from [A, B, C] gives [A, C] with C's index now 1.
    // If this renderer is itself last, it is assigned to itself, which is why its index is set to
    // -1 only at the end.
    registry[index] = registry.back();
    registry[index]->_registryIndex = _registryIndex;
    registry.pop_back();
    _registryIndex = -1;
}

}  // namespace engine
