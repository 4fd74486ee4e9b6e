#pragma once
// Gives a plane visual its shape: put on the plane template beside a MeshFilter (and usually a
// MeshRenderer and a LineRenderer for the outline). Whenever the plane's boundary changes it
// fills the filter with the boundary's triangles (a fan over the convex outline, uvs in metres)
// and the line with the outline as a closed loop in the plane's local space, lifted slightly so
// that it draws over the mesh. Main thread only.

#include "engine/scene/Component.h"

#include <cstdint>
#include <memory>

namespace engine {
class Mesh;
}

namespace platform {

class ArPlaneMeshVisualizer final : public engine::Component {
public:
    // Metres the outline floats above the plane's mesh.
    static constexpr float OutlineLift = 0.002f;

    ArPlaneMeshVisualizer();
    ~ArPlaneMeshVisualizer() override;

    [[nodiscard]] const std::shared_ptr<engine::Mesh>& GetMesh() const { return _mesh; }
    // Rebuilds now from the plane's boundary (what LateUpdate does after a change).
    void Rebuild();

protected:
    void LateUpdate() override;

private:
    std::shared_ptr<engine::Mesh> _mesh;
    uint64_t _builtVersion = 0;
};

}  // namespace platform
