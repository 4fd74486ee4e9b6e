#pragma once
// What renderers hand to the pipeline for one camera: draw items (a mesh with a material and a
// model matrix, or a draw command of their own) and the camera's view of the world they are
// built for. Items are drawn in the
// pipeline's order (opaque queues, then transparent ones by sorting layer and order, queue and
// distance) within the same Render phase, so meshes a renderer owns need only stay alive until
// the camera has finished.

#include "engine/base/math.h"

#include <vector>

namespace engine {

class Camera;
class Material;
class MaterialPropertyBlock;
class Mesh;
class RenderTexture;

struct CameraView {
    const Camera* camera = nullptr;
    Vector3 position;
    Vector3 forward = Vector3::Forward();
    Vector3 up = Vector3::Up();
    Matrix4x4 view;
    Matrix4x4 projection;
    Matrix4x4 viewProjection;
    bool orthographic = false;
    RenderTexture* target = nullptr;  // null: the screen
    int targetWidth = 0;
    int targetHeight = 0;
};

// Drawing that is not one mesh with a material (the UI's batched canvases). The pipeline sorts an
// item carrying one as a transparent item and, in its turn, calls Draw with the camera's target
// bound; Draw returns the draw calls it made and leaves the renderer's GL state cache reset.
class IDrawCommand {
public:
    virtual int Draw(const CameraView& view) = 0;

protected:
    ~IDrawCommand() = default;
};

struct DrawItem {
    // Set instead of a mesh and a material for drawing of its own; not owned, alive until the
    // camera has finished.
    IDrawCommand* command = nullptr;
    Mesh* mesh = nullptr;
    const Material* material = nullptr;
    // Overrides of the material's values for this draw; may be null.
    const MaterialPropertyBlock* properties = nullptr;
    Matrix4x4 model;
    // Multiplies the shader's output (the sprite renderer's colour); white otherwise.
    Color tint = Color::White();
    int sortingLayer = 0;
    int sortingOrder = 0;
    // World point whose distance from the camera sorts transparent items (far first).
    Vector3 sortPoint;
};

class DrawList {
public:
    void Add(const DrawItem& item) { _items.push_back(item); }
    [[nodiscard]] const std::vector<DrawItem>& Items() const { return _items; }
    [[nodiscard]] std::vector<DrawItem>& Items() { return _items; }
    void Clear() { _items.clear(); }

private:
    std::vector<DrawItem> _items;
};

}  // namespace engine
