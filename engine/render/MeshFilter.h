#pragma once
// Holds the mesh a MeshRenderer on the same object draws. The mesh is a shared asset; several
// filters may hold one.

#include "engine/scene/Component.h"

#include <memory>

namespace engine {

class Mesh;

class MeshFilter final : public Component {
public:
    MeshFilter() = default;
    explicit MeshFilter(std::shared_ptr<Mesh> mesh) : _mesh(std::move(mesh)) {}

    [[nodiscard]] const std::shared_ptr<Mesh>& SharedMesh() const { return _mesh; }
    void SetSharedMesh(std::shared_ptr<Mesh> mesh) { _mesh = std::move(mesh); }

private:
    std::shared_ptr<Mesh> _mesh;
};

}  // namespace engine
