/*
 * Checks and stores the CPU arrays of a mesh and marks them dirty when they change. Vertices come
 * first: the uv, colour and index setters check their input against the current vertex count.
 * SetVertices in turn drops whatever no longer fits the new count.
 */
#include "engine/render/Mesh.h"

#include "engine/render/GlInternal.h"

#include <fmt/format.h>

#include <stdexcept>

namespace engine {

Mesh::~Mesh() {
    gl::Release(gl::ObjectType::VertexArray, _vertexArray);
    gl::Release(gl::ObjectType::Buffer, _vertexBuffer);
    gl::Release(gl::ObjectType::Buffer, _indexBuffer);
}

void Mesh::SetVertices(std::vector<Vector3> vertices) {
    _vertices = std::move(vertices);
    if (!_uv.empty() && _uv.size() != _vertices.size()) {
        _uv.clear();
    }
    if (!_colors.empty() && _colors.size() != _vertices.size()) {
        _colors.clear();
    }
    // One index out of range empties the whole list. Going from 4 vertices to 3 with indices 0 1 2
    // 0 2 3, the final 3 no longer fits, so both triangles go.
    for (uint32_t index : _indices) {
        if (index >= _vertices.size()) {
            _indices.clear();
            break;
        }
    }
    RecalculateBounds();
    _dirty = true;
}

void Mesh::SetUVs(std::vector<Vector2> uv) {
    if (!uv.empty() && uv.size() != _vertices.size()) {
        throw std::invalid_argument(
            fmt::format("Mesh::SetUVs: {} uvs for {} vertices", uv.size(), _vertices.size()));
    }
    _uv = std::move(uv);
    _dirty = true;
}

void Mesh::SetColors(std::vector<Color> colors) {
    if (!colors.empty() && colors.size() != _vertices.size()) {
        throw std::invalid_argument(fmt::format("Mesh::SetColors: {} colours for {} vertices",
                                                colors.size(), _vertices.size()));
    }
    _colors = std::move(colors);
    _dirty = true;
}

// The checks run before the members are assigned, so a throw leaves the old indices and topology
// in place. An empty list passes for every topology.
void Mesh::SetIndices(std::vector<uint32_t> indices, MeshTopology topology) {
    for (uint32_t index : indices) {
        if (index >= _vertices.size()) {
            throw std::invalid_argument(
                fmt::format("Mesh::SetIndices: index {} for {} vertices", index, _vertices.size()));
        }
    }
    if (topology == MeshTopology::Triangles && indices.size() % 3 != 0) {
        throw std::invalid_argument(
            fmt::format("Mesh::SetIndices: {} indices do not make triangles", indices.size()));
    }
    if (topology == MeshTopology::Lines && indices.size() % 2 != 0) {
        throw std::invalid_argument(
            fmt::format("Mesh::SetIndices: {} indices do not make lines", indices.size()));
    }
    _indices = std::move(indices);
    _topology = topology;
    _dirty = true;
}

void Mesh::Clear() {
    _vertices.clear();
    _uv.clear();
    _colors.clear();
    _indices.clear();
    // The topology and the name keep their values; only the arrays and the box are reset.
    _bounds = Bounds();
    _dirty = true;
}

void Mesh::RecalculateBounds() {
    if (_vertices.empty()) {
        _bounds = Bounds();
        return;
    }
    // Starting from a real vertex instead of zero keeps the box from stretching to the origin when
    // the mesh lies away from it.
    Vector3 lo = _vertices.front();
    Vector3 hi = lo;
    for (const Vector3& v : _vertices) {
        lo = Vector3::Min(lo, v);
        hi = Vector3::Max(hi, v);
    }
    _bounds.SetMinMax(lo, hi);
}

}  // namespace engine
