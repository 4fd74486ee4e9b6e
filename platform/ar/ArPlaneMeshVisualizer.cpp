/*
 * Turns a plane's outline into a triangle fan and a closed line. LateUpdate compares the plane's
 * boundary version with the one last built and calls Rebuild when they differ. One mesh object is
 * refilled for the component's whole life, so holders of GetMesh see each new shape.
 */
#include "platform/ar/ArPlaneMeshVisualizer.h"

#include "engine/render/LineRenderer.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/scene/GameObject.h"
#include "platform/ar/ArPlane.h"

#include <vector>

namespace platform {

ArPlaneMeshVisualizer::ArPlaneMeshVisualizer() : _mesh(std::make_shared<engine::Mesh>()) {
    _mesh->SetName("ARPlane mesh");
}

ArPlaneMeshVisualizer::~ArPlaneMeshVisualizer() = default;

void ArPlaneMeshVisualizer::LateUpdate() {
    engine::Handle<ArPlane> plane = GetComponent<ArPlane>();
    // Both versions start at 0, so nothing is built until the plane's first SetBoundary.
    if (plane && plane->BoundaryVersion() != _builtVersion) {
        Rebuild();
    }
}

void ArPlaneMeshVisualizer::Rebuild() {
    engine::Handle<ArPlane> plane = GetComponent<ArPlane>();
    if (!plane) {
        return;
    }
    // Recorded before the size check, so an outline too small to fill is not retried every frame.
    _builtVersion = plane->BoundaryVersion();
    const std::vector<engine::Vector2>& boundary = plane->Boundary();

    engine::Handle<engine::MeshFilter> filter = GetComponent<engine::MeshFilter>();
    if (filter && filter->SharedMesh() != _mesh) {
        filter->SetSharedMesh(_mesh);
    }
    if (boundary.size() < 3) {
        _mesh->Clear();
    } else {
        // A fan around the centroid covers a convex outline whatever its winding.
        engine::Vector2 centroid;
        for (const auto& p : boundary) {
            centroid += p;
        }
        centroid /= static_cast<float>(boundary.size());
        std::vector<engine::Vector3> vertices;
        std::vector<engine::Vector2> uvs;
        vertices.reserve(boundary.size() + 1);
        uvs.reserve(boundary.size() + 1);
        // The centroid is vertex 0, and outline point i becomes vertex i + 1.
        vertices.emplace_back(centroid.x, 0.0f, centroid.y);
        uvs.push_back(centroid);
        for (const auto& p : boundary) {
            vertices.emplace_back(p.x, 0.0f, p.y);
            uvs.push_back(p);
        }
        std::vector<uint32_t> triangles;
        triangles.reserve(boundary.size() * 3);
        const auto count = static_cast<uint32_t>(boundary.size());
        for (uint32_t i = 0; i < count; ++i) {
            triangles.push_back(0);
            triangles.push_back(1 + i);
            // The modulo closes the fan. Four points give (0,1,2), (0,2,3), (0,3,4) and (0,4,1).
            triangles.push_back(1 + (i + 1) % count);
        }
        // Emptied first, so old triangles cannot refer to vertices that a smaller outline no
        // longer has.
        _mesh->Clear();
        _mesh->SetVertices(std::move(vertices));
        _mesh->SetUVs(std::move(uvs));
        _mesh->SetTriangles(std::move(triangles));
    }

    if (engine::Handle<engine::LineRenderer> line = GetComponent<engine::LineRenderer>()) {
        std::vector<engine::Vector3> outline;
        outline.reserve(boundary.size());
        for (const auto& p : boundary) {
            outline.emplace_back(p.x, OutlineLift, p.y);
        }
        // The points are in the plane's local space; read as world positions they would not follow
        // the plane.
        line->SetUseWorldSpace(false);
        line->SetLoop(true);
        line->SetPositions(std::move(outline));
    }
}

}  // namespace platform
