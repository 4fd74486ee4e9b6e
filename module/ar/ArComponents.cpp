/*
 * Teaches a component registry to build the AR visuals from named data fields. Each entry pairs a
 * type name with an optional function that reads the fields and sets up the new component. Absent
 * fields fall back to defaults, while an unknown shader, mesh or mode throws a runtime_error
 * quoting the field at fault. Both renderers with a shader field share MaterialFor.
 */
#include "module/ar/ArComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/PrimitiveMeshes.h"
#include "module/ar/ARAllPointCloudPointsParticleVisualizer.h"
#include "module/ar/ARPlaneColorHandler.h"
#include "module/ar/ARPlaneMeshFader.h"
#include "platform/ar/ArPlaneMeshVisualizer.h"

#include <stdexcept>
#include <string>

namespace trelk {

namespace {

// The caller picks the fallback shader used when the field is absent, which is how meshes and
// lines differ; the colour falls back to white for both.
std::shared_ptr<engine::Material> MaterialFor(const engine::ComponentFields& fields,
                                              const char* fallbackShader) {
    const std::string shader = fields.String("shader", fallbackShader);
    std::shared_ptr<engine::Material> material;
    try {
        material = engine::Material::Create(shader);
    } catch (const std::exception&) {
        // Replaces the engine's message with one that names the field and its value, so whoever
        // edits the asset data can find the entry.
        throw std::runtime_error("\"shader\" names no built-in shader: " + shader);
    }
    material->SetColor(fields.Color("color", engine::Color::White()));
    return material;
}

}  // namespace

void RegisterArComponents(engine::ComponentRegistry& registry) {
    // Tested first so that a setup registered earlier under this name stays in force; the same
    // holds for the next three.
    if (!registry.Contains("MeshFilter")) {
        registry.Register<engine::MeshFilter>(
            "MeshFilter", [](engine::MeshFilter& filter, const engine::ComponentFields& fields) {
                // An absent field is accepted, but a name that PrimitiveMesh does not know throws
                // below.
                if (!fields.Has("mesh")) {
                    return;
                }
                const std::string name = fields.String("mesh");
                std::shared_ptr<engine::Mesh> mesh = engine::PrimitiveMesh(name);
                if (!mesh) {
                    throw std::runtime_error("\"mesh\" names no built-in mesh: " + name);
                }
                filter.SetSharedMesh(std::move(mesh));
            });
    }
    if (!registry.Contains("MeshRenderer")) {
        registry.Register<engine::MeshRenderer>(
            "MeshRenderer",
            [](engine::MeshRenderer& renderer, const engine::ComponentFields& fields) {
                renderer.SetSharedMaterial(MaterialFor(fields, "Unlit/Color"));
                renderer.SetSortingOrder(fields.Int("sortingOrder", 0));
            });
    }
    if (!registry.Contains("LineRenderer")) {
        registry.Register<engine::LineRenderer>(
            "LineRenderer", [](engine::LineRenderer& line, const engine::ComponentFields& fields) {
                line.SetSharedMaterial(MaterialFor(fields, "Lines/VertexColor"));
                line.SetWidth(fields.Float("width", 0.01f));
                line.SetSortingOrder(fields.Int("sortingOrder", 0));
                line.SetLoop(fields.Bool("loop", true));
            });
    }
    if (!registry.Contains("ParticleSystem")) {
        registry.Register<engine::ParticleSystem>(
            "ParticleSystem",
            [](engine::ParticleSystem& particles, const engine::ComponentFields& fields) {
                particles.Main().startSize = fields.Float("size", 0.01f);
                particles.Main().startColor = fields.Color("color", engine::Color::White());
                particles.Main().maxParticles = fields.Int("maxParticles", 4000);
                // Fixed here rather than read from a field, so asset data cannot change the space.
                particles.Main().simulationSpace = engine::ParticleSystemSimulationSpace::Local;
            });
    }
    registry.Register<platform::ArPlaneMeshVisualizer>("ArPlaneMeshVisualizer");
    registry.Register<ARPlaneMeshFader>("ARPlaneMeshFader");
    registry.Register<ARPlaneColorHandler>(
        "ARPlaneColorHandler",
        [](ARPlaneColorHandler& handler, const engine::ComponentFields& fields) {
            // The handler's own colours serve as defaults: data with only selectedColor changes
            // that one and leaves the default colour as it was.
            handler.SetColors(fields.Color("defaultColor", handler.DefaultColor()),
                              fields.Color("selectedColor", handler.SelectedColor()));
        });
    registry.Register<ARAllPointCloudPointsParticleVisualizer>(
        "ARAllPointCloudPointsParticleVisualizer",
        [](ARAllPointCloudPointsParticleVisualizer& visualizer,
           const engine::ComponentFields& fields) {
            const std::string mode = fields.String("mode", "All");
            // Checked before the choice below, where anything but All would become CurrentFrame.
            // The match is exact, so a value such as "all" throws instead of quietly selecting the
            // other mode.
            if (mode != "All" && mode != "CurrentFrame") {
                throw std::runtime_error("\"mode\" must be \"All\" or \"CurrentFrame\"");
            }
            visualizer.SetMode(mode == "All" ? PointCloudMode::All : PointCloudMode::CurrentFrame);
        });
}

}  // namespace trelk
