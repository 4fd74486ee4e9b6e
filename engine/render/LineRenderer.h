#pragma once
// A polyline drawn as a camera-facing strip: points (in world space, or in the object's space when
// `useWorldSpace` is off), a width and a colour that run from start to end, an optional closing
// segment (`loop`) and a texture laid along the line ("_MainTex" of its material, whose offset
// scrolls it). Transparent, with the "Lines/VertexColor" material unless another is set.

#include "engine/render/Renderer.h"

#include <memory>
#include <vector>

namespace engine {

class Mesh;

enum class LineTextureMode {
    Stretch,  // the texture once over the whole line
    Tile,     // the texture repeated once per unit of length
};

class LineRenderer final : public Renderer {
public:
    LineRenderer();
    ~LineRenderer() override;

    [[nodiscard]] int PositionCount() const { return static_cast<int>(_positions.size()); }
    // New points are at the origin.
    void SetPositionCount(int count);
    // std::out_of_range for an index outside 0..positionCount-1.
    void SetPosition(int index, Vector3 position);
    [[nodiscard]] Vector3 GetPosition(int index) const;
    void SetPositions(std::vector<Vector3> positions);
    [[nodiscard]] const std::vector<Vector3>& Positions() const { return _positions; }

    [[nodiscard]] float StartWidth() const { return _startWidth; }
    [[nodiscard]] float EndWidth() const { return _endWidth; }
    void SetStartWidth(float width) { _startWidth = width; }
    void SetEndWidth(float width) { _endWidth = width; }
    // Both ends.
    void SetWidth(float width) { _startWidth = _endWidth = width; }
    [[nodiscard]] float WidthMultiplier() const { return _widthMultiplier; }
    void SetWidthMultiplier(float multiplier) { _widthMultiplier = multiplier; }
    [[nodiscard]] Color StartColor() const { return _startColor; }
    [[nodiscard]] Color EndColor() const { return _endColor; }
    void SetStartColor(Color color) { _startColor = color; }
    void SetEndColor(Color color) { _endColor = color; }
    [[nodiscard]] bool Loop() const { return _loop; }
    void SetLoop(bool loop) { _loop = loop; }
    [[nodiscard]] bool UseWorldSpace() const { return _useWorldSpace; }
    void SetUseWorldSpace(bool worldSpace) { _useWorldSpace = worldSpace; }
    [[nodiscard]] LineTextureMode TextureMode() const { return _textureMode; }
    void SetTextureMode(LineTextureMode mode) { _textureMode = mode; }

    // Box of the points (without the width) in the object's space.
    [[nodiscard]] Bounds LocalBounds() const override;
    // Box of the points in world space.
    [[nodiscard]] Bounds GetBounds() const override;
    void CollectDraws(const CameraView& view, DrawList& out) override;

protected:
    [[nodiscard]] std::shared_ptr<Material> DefaultMaterial() const override;

private:
    [[nodiscard]] std::vector<Vector3> WorldPoints() const;

    std::vector<Vector3> _positions;
    float _startWidth = 0.1f;
    float _endWidth = 0.1f;
    float _widthMultiplier = 1.0f;
    Color _startColor = Color::White();
    Color _endColor = Color::White();
    bool _loop = false;
    bool _useWorldSpace = true;
    LineTextureMode _textureMode = LineTextureMode::Stretch;
    std::unique_ptr<Mesh> _mesh;
};

}  // namespace engine
