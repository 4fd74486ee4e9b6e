#pragma once
// Fades a plane visual: the alpha of its mesh and of its outline, each through the renderer's own
// material instance (taken when the component wakes, so the shared material never changes).
// Fades tween from the current alpha with the tween manager's default easing; a duration of 0
// sets the alpha at once. A missing renderer is skipped. Lives on the plane visual template.

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

#include <memory>

namespace engine {
class LineRenderer;
class Material;
class MeshRenderer;
}  // namespace engine

namespace trelk {

class ARPlaneMeshFader final : public engine::Component {
public:
    ARPlaneMeshFader() = default;

    void FadeMeshRenderer(float alpha, float duration);
    void FadeLineRenderer(float alpha, float duration);
    void FadeInPlane(float duration);
    void FadeOutPlane(float duration);
    void ForceShowPlane();

    // The renderers' own materials; null when that renderer is missing.
    [[nodiscard]] const std::shared_ptr<engine::Material>& MeshMaterial() const {
        return _meshMaterial;
    }
    [[nodiscard]] const std::shared_ptr<engine::Material>& LineMaterial() const {
        return _lineMaterial;
    }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void Fade(const std::shared_ptr<engine::Material>& material, float alpha, float duration);

    std::shared_ptr<engine::Material> _meshMaterial;
    std::shared_ptr<engine::Material> _lineMaterial;
};

}  // namespace trelk
