#pragma once
// The component types the AR scene content of the asset pack names (plane, point-cloud and
// reticle visuals), for the catalogue's registry: the module's AR components and the renderer's
// mesh, line and particle components (registered unless something registered them already).
//   "MeshFilter"      "mesh": "Cube", "Quad", "Ring" or "Disc" (none: the visualiser fills it)
//   "MeshRenderer"    "shader" (default "Unlit/Color"), "color", "sortingOrder"
//   "LineRenderer"    "width", "color", "shader" (default "Lines/VertexColor"), "sortingOrder"
//   "ParticleSystem"  "size", "color", "maxParticles"
//   "ArPlaneMeshVisualizer", "ARPlaneMeshFader"
//   "ARPlaneColorHandler"   "defaultColor", "selectedColor"
//   "ARAllPointCloudPointsParticleVisualizer"   "mode": "All" or "CurrentFrame"

namespace engine {
class ComponentRegistry;
}

namespace trelk {

void RegisterArComponents(engine::ComponentRegistry& registry);

}  // namespace trelk
