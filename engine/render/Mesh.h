#pragma once
// Geometry for drawing: positions, optional uvs and colours (one per vertex), and indices with a
// topology. CPU arrays are the truth; the GPU buffers follow at the next draw after a change.
// Meshes are shared assets (`std::shared_ptr`); renderers that build geometry (sprites, lines,
// text, particles) own theirs. Setting arrays works on any thread; drawing on the main thread.

#include "engine/base/math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class RenderBackend;

enum class MeshTopology { Triangles, Lines, LineStrip, Points };

class Mesh {
public:
    Mesh() = default;
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    [[nodiscard]] const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }

    [[nodiscard]] int VertexCount() const { return static_cast<int>(_vertices.size()); }
    [[nodiscard]] const std::vector<Vector3>& Vertices() const { return _vertices; }
    // Also recomputes the bounds. Indices that no longer fit are dropped with the rest of the
    // index list (std::invalid_argument is for callers who pass bad indices, not for resizes).
    void SetVertices(std::vector<Vector3> vertices);
    [[nodiscard]] const std::vector<Vector2>& Uv() const { return _uv; }
    // Empty or one per vertex; std::invalid_argument otherwise.
    void SetUVs(std::vector<Vector2> uv);
    [[nodiscard]] const std::vector<Color>& Colors() const { return _colors; }
    // Empty (white) or one per vertex; std::invalid_argument otherwise.
    void SetColors(std::vector<Color> colors);
    [[nodiscard]] const std::vector<uint32_t>& GetIndices() const { return _indices; }
    [[nodiscard]] MeshTopology Topology() const { return _topology; }
    // Every index must name a vertex, and triangle lists must come in threes, lines in twos;
    // std::invalid_argument otherwise.
    void SetIndices(std::vector<uint32_t> indices, MeshTopology topology);
    void SetTriangles(std::vector<uint32_t> triangles) {
        SetIndices(std::move(triangles), MeshTopology::Triangles);
    }
    // Everything emptied.
    void Clear();

    // Local-space box around the vertices (zero size at the origin when there are none).
    [[nodiscard]] const Bounds& GetBounds() const { return _bounds; }
    void RecalculateBounds();

private:
    friend class RenderBackend;

    std::string _name;
    std::vector<Vector3> _vertices;
    std::vector<Vector2> _uv;
    std::vector<Color> _colors;
    std::vector<uint32_t> _indices;
    MeshTopology _topology = MeshTopology::Triangles;
    Bounds _bounds;

    // GL side.
    uint32_t _vertexArray = 0;
    uint32_t _vertexBuffer = 0;
    uint32_t _indexBuffer = 0;
    int _uploadedIndexCount = 0;
    bool _dirty = true;
};

}  // namespace engine
