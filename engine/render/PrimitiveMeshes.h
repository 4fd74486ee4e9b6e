#pragma once
// Simple shared meshes for scene content and object templates, made once per process:
//   "Cube"  a unit cube centred on the origin
//   "Quad"  a unit square in the XZ plane facing +Y (a floor tile, a plane's face)
//   "Ring"  a flat ring in the XZ plane facing +Y, outer radius 0.5, inner radius 0.4
//   "Disc"  a flat disc in the XZ plane facing +Y, radius 0.5
// uvs run 0..1 over each face. Any thread may ask; drawing is the renderer's (main thread).

#include <memory>
#include <string_view>

namespace engine {

class Mesh;

// Null for an unknown name.
[[nodiscard]] std::shared_ptr<Mesh> PrimitiveMesh(std::string_view name);

}  // namespace engine
