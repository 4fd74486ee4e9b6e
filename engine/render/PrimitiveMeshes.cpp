/*
 * Builds the named meshes on first request and hands out the same instance afterwards. The Make
 * functions compute vertices, uvs and triangles, and PrimitiveMesh caches their results under a
 * lock. As the instance is shared, a change made to it by one caller is seen by all.
 */
#include "engine/render/PrimitiveMeshes.h"

#include "engine/base/math.h"
#include "engine/render/Mesh.h"

#include <cmath>
#include <mutex>
#include <vector>

namespace engine {

namespace {

std::shared_ptr<Mesh> MakeCube() {
    std::vector<Vector3> vertices;
    std::vector<Vector2> uvs;
    std::vector<uint32_t> triangles;
    const Vector3 normals[6] = {Vector3::Up(),   Vector3::Down(),    Vector3::Right(),
                                Vector3::Left(), Vector3::Forward(), Vector3::Back()};
    for (const Vector3& n : normals) {
        // The helper axis must not be parallel to the normal, or the cross product below would be
        // zero. Top and bottom faces therefore use Right, the other four Up.
        const Vector3 u = std::abs(n.y) > 0.5f ? Vector3::Right() : Vector3::Up();
        const Vector3 v = Vector3::Cross(n, u);
        // Each face has its own four corners, so that each can carry uvs from 0 to 1. That makes
        // 24 vertices and 36 indices.
        const auto base = static_cast<uint32_t>(vertices.size());
        const float su[4] = {-1, 1, 1, -1};
        const float sv[4] = {-1, -1, 1, 1};
        for (int i = 0; i < 4; ++i) {
            // Normal and both face axes have length 1, so halving their sum puts every coordinate
            // at plus or minus 0.5.
            vertices.push_back((n + u * su[i] + v * sv[i]) * 0.5f);
            uvs.emplace_back((su[i] + 1) * 0.5f, (sv[i] + 1) * 0.5f);
        }
        for (uint32_t index : {0u, 1u, 2u, 0u, 2u, 3u}) {
            triangles.push_back(base + index);
        }
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->SetName("Cube");
    mesh->SetVertices(std::move(vertices));
    mesh->SetUVs(std::move(uvs));
    mesh->SetTriangles(std::move(triangles));
    return mesh;
}

std::shared_ptr<Mesh> MakeQuad() {
    auto mesh = std::make_shared<Mesh>();
    mesh->SetName("Quad");
    mesh->SetVertices({{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}});
    mesh->SetUVs({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    mesh->SetTriangles({0, 1, 2, 0, 2, 3});
    return mesh;
}

std::shared_ptr<Mesh> MakeRing(float inner, const char* name) {
    constexpr int Segments = 48;
    std::vector<Vector3> vertices;
    std::vector<Vector2> uvs;
    std::vector<uint32_t> triangles;
    // Runs one step past the last segment: 49 pairs for 48 segments. The final pair repeats the
    // position of the first, which lets the index loop join neighbours without wrapping around.
    for (int i = 0; i <= Segments; ++i) {
        const float angle = static_cast<float>(i) / Segments * 2.0f * Mathf::PI;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        vertices.emplace_back(c * 0.5f, 0.0f, s * 0.5f);
        // With an inner radius of 0 all inner vertices fall on the centre, which makes the ring a
        // disc.
        vertices.emplace_back(c * inner, 0.0f, s * inner);
        uvs.emplace_back(0.5f + c * 0.5f, 0.5f + s * 0.5f);
        uvs.emplace_back(0.5f + c * inner, 0.5f + s * inner);
    }
    for (uint32_t i = 0; i < Segments; ++i) {
        // Outer vertices have even indices and inner ones odd, so segment i starts at 2i. The last
        // one, i = 47, uses 94 to 97, exactly the end of the 98 vertices.
        const uint32_t a = i * 2;
        for (uint32_t index : {a, a + 1, a + 2, a + 1, a + 3, a + 2}) {
            triangles.push_back(index);
        }
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->SetName(name);
    mesh->SetVertices(std::move(vertices));
    mesh->SetUVs(std::move(uvs));
    mesh->SetTriangles(std::move(triangles));
    return mesh;
}

}  // namespace

std::shared_ptr<Mesh> PrimitiveMesh(std::string_view name) {
    static std::mutex mutex;
    static std::shared_ptr<Mesh> cube, quad, ring, disc;
    // Held while a mesh is being built, so two threads asking first at the same time get the same
    // one.
    std::lock_guard lock(mutex);
    if (name == "Cube") {
        return cube ? cube : (cube = MakeCube());
    }
    if (name == "Quad") {
        return quad ? quad : (quad = MakeQuad());
    }
    if (name == "Ring") {
        return ring ? ring : (ring = MakeRing(0.4f, "Ring"));
    }
    if (name == "Disc") {
        return disc ? disc : (disc = MakeRing(0.0f, "Disc"));
    }
    return nullptr;
}

}  // namespace engine
