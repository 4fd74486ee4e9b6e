#pragma once
// What renderers hand to the pipeline for one camera: draw items (a mesh with a material and a
// model matrix) and the camera's view of the world they are built for. Items are drawn in the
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
    Vector3 forward = Vector3::forward();
    Vector3 up = Vector3::up();
    Matrix4x4 view;
    Matrix4x4 projection;
    Matrix4x4 viewProjection;
    bool orthographic = false;
    RenderTexture* target = nullptr;  // null: the screen
    int targetWidth = 0;
    int targetHeight = 0;
};

struct DrawItem {
    Mesh* mesh = nullptr;
    const Material* material = nullptr;
    // Overrides of the material's values for this draw; may be null.
    const MaterialPropertyBlock* properties = nullptr;
    Matrix4x4 model;
    // Multiplies the shader's output (the sprite renderer's colour); white otherwise.
    Color tint = Color::white();
    int sortingLayer = 0;
    int sortingOrder = 0;
    // World point whose distance from the camera sorts transparent items (far first).
    Vector3 sortPoint;
};

class DrawList {
public:
    void Add(const DrawItem& item) { _items.push_back(item); }
    [[nodiscard]] const std::vector<DrawItem>& items() const { return _items; }
    [[nodiscard]] std::vector<DrawItem>& items() { return _items; }
    void Clear() { _items.clear(); }

private:
    std::vector<DrawItem> _items;
};

}  // namespace engine
