/*
 * Builds a camera-facing triangle strip from a list of points each time draws are collected.
 * CollectDraws takes the points in world space, measures the length along them, places two
 * vertices at each point, one on either side, and refills the renderer's single mesh, which the
 * draw item then points to. Width, colour and texture position all follow the same fraction of the
 * length. Because the strip depends on the camera, it holds only for the view it was built with.
 */
#include "engine/render/LineRenderer.h"

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Transform.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace engine {

LineRenderer::LineRenderer() : _mesh(std::make_unique<Mesh>()) {
    _mesh->SetName("Line");
}
LineRenderer::~LineRenderer() = default;

std::shared_ptr<Material> LineRenderer::DefaultMaterial() const {
    // One material shared by all lines that use the default, made on the first call.
    static const std::shared_ptr<Material> material = Material::Create("Lines/VertexColor");
    return material;
}

void LineRenderer::SetPositionCount(int count) {
    // A negative count becomes 0. Points below the new count keep their values.
    _positions.resize(static_cast<size_t>(std::max(count, 0)));
}

void LineRenderer::SetPosition(int index, Vector3 position) {
    if (index < 0 || index >= PositionCount()) {
        throw std::out_of_range(
            fmt::format("LineRenderer::SetPosition: index {} of {}", index, PositionCount()));
    }
    _positions[static_cast<size_t>(index)] = position;
}

Vector3 LineRenderer::GetPosition(int index) const {
    if (index < 0 || index >= PositionCount()) {
        throw std::out_of_range(
            fmt::format("LineRenderer::GetPosition: index {} of {}", index, PositionCount()));
    }
    return _positions[static_cast<size_t>(index)];
}

void LineRenderer::SetPositions(std::vector<Vector3> positions) {
    _positions = std::move(positions);
}

std::vector<Vector3> LineRenderer::WorldPoints() const {
    std::vector<Vector3> points = _positions;
    if (!_useWorldSpace) {
        const Matrix4x4& toWorld = GetTransform().LocalToWorldMatrix();
        for (Vector3& p : points) {
            p = toWorld.MultiplyPoint3x4(p);
        }
    }
    return points;
}

Bounds LineRenderer::LocalBounds() const {
    if (_positions.empty()) {
        return Bounds();
    }
    std::vector<Vector3> points = _positions;
    if (_useWorldSpace) {
        const Matrix4x4& toLocal = GetTransform().WorldToLocalMatrix();
        for (Vector3& p : points) {
            p = toLocal.MultiplyPoint3x4(p);
        }
    }
    // Starts as an empty box at the first point, so that the origin is not drawn into it.
    Bounds box(points.front(), Vector3::Zero());
    for (const Vector3& p : points) {
        box.Encapsulate(p);
    }
    return box;
}

Bounds LineRenderer::GetBounds() const {
    std::vector<Vector3> points = WorldPoints();
    if (points.empty()) {
        // Without points the box shrinks to the object's own position.
        return Bounds(GetTransform().Position(), Vector3::Zero());
    }
    Bounds box(points.front(), Vector3::Zero());
    for (const Vector3& p : points) {
        box.Encapsulate(p);
    }
    return box;
}

void LineRenderer::CollectDraws(const CameraView& view, DrawList& out) {
    std::vector<Vector3> points = WorldPoints();
    if (points.size() < 2) {
        return;
    }
    if (_loop) {
        // Repeating the first point gives the seam its own vertices: 3 points become 4, and the
        // last pair carries the end's colour and width.
        points.push_back(points.front());
    }
    size_t n = points.size();
    std::vector<float> along(n, 0.0f);
    for (size_t i = 1; i < n; ++i) {
        // Points at 0, 3 and 4 on an axis give 0, 3 and 4 here, and so 0, 0.75 and 1 as t below.
        along[i] = along[i - 1] + Vector3::Distance(points[i - 1], points[i]);
    }
    float total = along.back();

    std::vector<Vector3> vertices;
    std::vector<Vector2> uv;
    std::vector<Color> colors;
    std::vector<uint32_t> indices;
    vertices.reserve(n * 2);
    uv.reserve(n * 2);
    colors.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        // In a loop the last point equals the first, so the true neighbours across the seam are n
        // - 2 and 1. The ends of an open line are their own neighbours, which leaves a zero
        // direction on that side.
        Vector3 before = i > 0 ? points[i - 1] : (_loop ? points[n - 2] : points[i]);
        Vector3 after = i + 1 < n ? points[i + 1] : (_loop ? points[1] : points[i]);
        Vector3 toCamera =
            view.orthographic ? -view.forward : (view.position - points[i]).Normalized();
        // The strip turns at each point along the bisector of its two segments, widened so that
        // both segments keep their width (up to twice the width at sharp corners).
        Vector3 in = (points[i] - before).Normalized();
        Vector3 outward = (after - points[i]).Normalized();
        Vector3 tangent = (in + outward).Normalized();
        // The last point of an open line has no outgoing segment, so the incoming one stands in.
        Vector3 segment = outward.SqrMagnitude() > 0.0f ? outward : in;
        // Where the line doubles back, the two directions cancel and there is no bisector.
        if (tangent.SqrMagnitude() < 1e-8f) {
            tangent = segment;
        }
        Vector3 side = Vector3::Cross(tangent, toCamera).Normalized();
        // A line running straight at the camera has no sideways direction from the cross product,
        // so the view's up vector supplies one.
        if (side.SqrMagnitude() < 1e-8f) {
            side = Vector3::Cross(tangent, view.up).Normalized();
        }
        Vector3 segmentSide = Vector3::Cross(segment, toCamera).Normalized();
        float cosine = std::abs(Vector3::Dot(side, segmentSide));
        // At a right angle seen face on, the cosine is 0.707 and the factor 1.414. The floor of
        // 0.5 caps it at 2, where a near reversal would shoot out a long spike.
        float miter = segmentSide.SqrMagnitude() > 0.0f ? 1.0f / std::max(cosine, 0.5f) : 1.0f;
        float t =
            total > 0.0f ? along[i] / total : static_cast<float>(i) / static_cast<float>(n - 1);
        float halfWidth =
            0.5f * miter * _widthMultiplier * (_startWidth + (_endWidth - _startWidth) * t);
        vertices.push_back(points[i] - side * halfWidth);
        vertices.push_back(points[i] + side * halfWidth);
        float u = _textureMode == LineTextureMode::Stretch ? t : along[i];
        uv.emplace_back(u, 0.0f);
        uv.emplace_back(u, 1.0f);
        Color c = Color::Lerp(_startColor, _endColor, t);
        colors.push_back(c);
        colors.push_back(c);
        if (i + 1 < n) {
            auto base = static_cast<uint32_t>(i * 2);
            // Two triangles join this pair of vertices to the next: i = 1 gives 2, 4, 5 and 2, 5,
            // 3. The last point starts no segment.
            indices.insert(indices.end(), {base, base + 2, base + 3, base, base + 3, base + 1});
        }
    }
    _mesh->SetVertices(std::move(vertices));
    _mesh->SetUVs(std::move(uv));
    _mesh->SetColors(std::move(colors));
    _mesh->SetTriangles(std::move(indices));

    DrawItem item;
    item.mesh = _mesh.get();
    item.material = DrawMaterial();
    item.properties = PropertyBlockOrNull();
    item.model = Matrix4x4::Identity();  // the strip is built in world space
    item.sortingLayer = SortingLayerID();
    item.sortingOrder = SortingOrder();
    item.sortPoint = GetBounds().center;
    out.Add(item);
}

}  // namespace engine
