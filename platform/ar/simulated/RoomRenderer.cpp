/*
 * Bakes the room into a few meshes once and then draws them from whatever camera pose is passed
 * in. The constructor shades each face, gathers all plain surfaces into one batch and gives each
 * patterned surface a batch and a texture of its own. Render only clears the target, builds the
 * matrices and draws those batches. Room and geometry are read during construction and not kept,
 * so a changed room needs a new renderer.
 */
#include "platform/ar/simulated/RoomRenderer.h"

#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "platform/ar/simulated/RoomGeometry.h"
#include "platform/ar/simulated/SimulatedRoom.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr int PatternSize = 64;

engine::Rgba8 ToBytes(const engine::Color& c) {
    auto channel = [](float v) {
        return static_cast<uint8_t>(std::lround(engine::Mathf::Clamp01(v) * 255.0f));
    };
    return {channel(c.r), channel(c.g), channel(c.b), 255};
}

// Geometry collected for one draw.
struct MeshData {
    std::vector<engine::Vector3> vertices;
    std::vector<engine::Vector2> uvs;
    std::vector<engine::Color> colors;
    std::vector<uint32_t> triangles;

    // Adds four corners of its own for each face rather than sharing them with neighbours, so
    // every face keeps a flat shade and its own texture coordinates.
    void AddFace(const RoomFace& face, engine::Color color, float tile) {
        const auto base = static_cast<uint32_t>(vertices.size());
        const float su[4] = {-1, 1, 1, -1};
        const float sv[4] = {-1, -1, 1, 1};
        for (int i = 0; i < 4; ++i) {
            vertices.push_back(face.center + face.axisU * (su[i] * face.halfU) +
                               face.axisV * (sv[i] * face.halfV));
            // Texture coordinates count repeats from one corner. With halfU = 1 and a tile of 0.5,
            // u runs from 0 to 4, which is four repeats. `tile` must not be zero.
            uvs.emplace_back((su[i] + 1.0f) * face.halfU / tile,
                             (sv[i] + 1.0f) * face.halfV / tile);
            colors.push_back(color);
        }
        // The two triangles share the diagonal from corner 0 to corner 2 and wind the same way.
        // `base` shifts the indices past the faces added earlier.
        for (uint32_t index : {0u, 1u, 2u, 0u, 2u, 3u}) {
            triangles.push_back(base + index);
        }
    }

    // Moves the arrays into the mesh, so it can be called only once for each MeshData.
    [[nodiscard]] std::shared_ptr<engine::Mesh> Build() {
        auto mesh = std::make_shared<engine::Mesh>();
        mesh->SetVertices(std::move(vertices));
        mesh->SetUVs(std::move(uvs));
        mesh->SetColors(std::move(colors));
        mesh->SetTriangles(std::move(triangles));
        return mesh;
    }
};

}  // namespace

std::shared_ptr<engine::Texture2D> RoomRenderer::MakePatternTexture(const SurfacePattern& pattern,
                                                                    const engine::Color& base) {
    auto texture = std::make_shared<engine::Texture2D>(PatternSize, PatternSize,
                                                       engine::TextureFormat::RGBA32, true);
    const engine::Rgba8 a = ToBytes(base);
    const engine::Rgba8 b = ToBytes(pattern.color);
    auto mix = [&](float t) {
        return ToBytes(engine::Color::Lerp(base, pattern.color, t));
    };
    for (int y = 0; y < PatternSize; ++y) {
        for (int x = 0; x < PatternSize; ++x) {
            engine::Rgba8 pixel = a;
            switch (pattern.kind) {
                case SurfacePatternKind::Checker:
                    // Two by two squares of 32 pixels: x = 40, y = 10 gives 1 + 0, which is odd,
                    // so it takes the pattern colour.
                    pixel = ((x / 32) + (y / 32)) % 2 == 0 ? a : b;
                    break;
                case SurfacePatternKind::Stripes:
                    pixel = (x / 16) % 2 == 0 ? a : b;
                    break;
                case SurfacePatternKind::Planks: {
                    const int plank = y / 16;
                    // Besides the line between planks, each plank has one end joint, shifted by 23
                    // pixels from plank to plank: at x = 0 for plank 0 and x = 41 for plank 1.
                    const bool seam = y % 16 == 0 || (x + plank * 23) % 64 == 0;
                    // A fixed tone of up to 0.5 for the plank plus a wave of 0.15 either way. The
                    // sum can drop below zero, hence the clamp.
                    const float grain = UnitFloat(MixBits(static_cast<uint64_t>(plank))) * 0.5f +
                                        0.15f * std::sin(static_cast<float>(x) * 0.3f +
                                                         static_cast<float>(plank));
                    pixel = seam ? b : mix(std::clamp(grain, 0.0f, 0.7f));
                    break;
                }
                case SurfacePatternKind::Bricks: {
                    const int row = y / 16;
                    // Odd rows move by 16 pixels, half a brick, so that the upright joints do not
                    // line up.
                    const int shifted = x + (row % 2) * 16;
                    const bool mortar = y % 16 < 2 || shifted % 32 < 2;
                    // `shifted / 32` is at most 2, so steps of 8 keep the numbers of different
                    // rows apart. Each brick gets one tone, at most a quarter of the way to the
                    // pattern colour.
                    const uint64_t brick = static_cast<uint64_t>(row * 8 + shifted / 32);
                    pixel = mortar ? b : mix(UnitFloat(MixBits(brick)) * 0.25f);
                    break;
                }
                case SurfacePatternKind::Noise: {
                    // Wraps at the tile's edges, so repeats have no seam.
                    const uint64_t cell = static_cast<uint64_t>((y / 4) * 16 + (x / 4));
                    pixel = mix(UnitFloat(MixBits(cell + 7)));
                    break;
                }
            }
            texture->SetPixel(x, y, pixel);
        }
    }
    // The faces' texture coordinates run past 1, so the texture has to repeat.
    texture->SetWrapMode(engine::TextureWrapMode::Repeat);
    texture->SetFilterMode(engine::FilterMode::Trilinear);
    texture->Apply();
    return texture;
}

RoomRenderer::RoomRenderer(const SimulatedRoom& room, const RoomGeometry& geometry)
    : _background(room.background) {
    MeshData plain;
    // One slot for each surface, so that a box's six faces end up in one mesh with one texture.
    // Slots of plain surfaces stay empty and are skipped below.
    std::vector<MeshData> patterned(room.surfaces.size());
    for (const RoomFace& face : geometry.Faces()) {
        const RoomSurface& surface = room.surfaces[static_cast<size_t>(face.surface)];
        // The light direction points away from the light, so it is negated. Faces turned away get
        // zero instead of a negative value.
        const float light =
            std::max(0.0f, engine::Vector3::Dot(face.normal, -room.lightDirection));
        // Ambient 0.3 and light 0.5 give 0.3 + 0.7 * 0.5 = 0.65. Full light gives 1 whatever the
        // ambient.
        const float shade = room.ambient + (1.0f - room.ambient) * light;
        if (surface.pattern) {
            // Only the shade goes into the vertex colours here, because the surface colour is
            // already in the texture. Plain surfaces carry both in the vertex colours.
            patterned[static_cast<size_t>(face.surface)].AddFace(
                face, engine::Color(shade, shade, shade, 1.0f), surface.pattern->tile);
        } else {
            plain.AddFace(face,
                          engine::Color(surface.color.r * shade, surface.color.g * shade,
                                        surface.color.b * shade, 1.0f),
                          1.0f);
        }
    }
    if (!plain.vertices.empty()) {
        _batches.push_back({plain.Build(), engine::Material::Create("Unlit/Color")});
    }
    for (size_t i = 0; i < patterned.size(); ++i) {
        if (patterned[i].vertices.empty()) {
            continue;
        }
        const RoomSurface& surface = room.surfaces[i];
        auto material = engine::Material::Create("Unlit/Texture");
        material->SetMainTexture(MakePatternTexture(*surface.pattern, surface.color));
        _batches.push_back({patterned[i].Build(), std::move(material)});
    }
}

RoomRenderer::~RoomRenderer() = default;

void RoomRenderer::Render(engine::RenderTexture& target, const Pose& camera,
                          float verticalFieldOfView, float nearPlane, float farPlane) {
    engine::Graphics::ClearRenderTarget(&target, true, true, _background);
    const float aspect =
        static_cast<float>(target.Width()) / static_cast<float>(std::max(1, target.Height()));
    // The same projection and view as an engine Camera at that pose, so that the picture lines
    // up with what the AR camera draws over it.
    const engine::Matrix4x4 view = engine::Matrix4x4::Rotate(engine::Quaternion::Inverse(
                                       camera.rotation)) *
                                   engine::Matrix4x4::Translate(-camera.position);
    // The view undoes the camera's position first and its rotation second. The vertices are
    // already in room space, so the batches are drawn with an identity model matrix.
    const engine::Matrix4x4 viewProjection =
        engine::Matrix4x4::Perspective(verticalFieldOfView, aspect, nearPlane, farPlane) * view;
    for (const Batch& batch : _batches) {
        engine::Graphics::DrawMeshNow(*batch.mesh, engine::Matrix4x4::Identity(), viewProjection,
                                      *batch.material, nullptr, &target);
    }
}

}  // namespace platform
