#pragma once
// Draws the room as the phone's camera sees it into a render texture, with the engine's GL
// renderer but outside any scene: the camera image holds the room only, never the module's
// content. Surfaces are lit once, when the meshes are built (a fixed light baked into the vertex
// colours), and patterned surfaces carry a small generated texture. Main thread (GL).

#include "platform/ar/ArTypes.h"

#include <memory>
#include <vector>

namespace engine {
class Material;
class Mesh;
class RenderTexture;
class Texture2D;
}  // namespace engine

namespace platform {

class RoomGeometry;
struct SimulatedRoom;
struct SurfacePattern;

class RoomRenderer {
public:
    RoomRenderer(const SimulatedRoom& room, const RoomGeometry& geometry);
    ~RoomRenderer();
    RoomRenderer(const RoomRenderer&) = delete;
    RoomRenderer& operator=(const RoomRenderer&) = delete;

    // Clears `target` to the room's background and draws every surface seen from the room pose
    // `camera` with a vertical field of view in degrees.
    void Render(engine::RenderTexture& target, const Pose& camera, float verticalFieldOfView,
                float nearPlane, float farPlane);

    // One repeat of a pattern, 64 x 64 pixels, the same on every run.
    [[nodiscard]] static std::shared_ptr<engine::Texture2D> MakePatternTexture(
        const SurfacePattern& pattern, const engine::Color& base);

private:
    struct Batch {
        std::shared_ptr<engine::Mesh> mesh;
        std::shared_ptr<engine::Material> material;
    };
    std::vector<Batch> _batches;
    engine::Color _background;
};

}  // namespace platform
