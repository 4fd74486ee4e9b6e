#pragma once
// The photosphere's guide line: a quadratic Bézier through three control points, whose texture
// scrolls one way while the user must turn right (after the first discovery), the other way
// while the user must turn left (after the second), and stands still otherwise.
//
// A component on the guide-line object of the mapping-system template; the control points and
// the vertex count are template data, the line renderer is its own or a child's. The curve is
// built each time the system is placed (Photosphere::OnCanvasPlaced), from the control points'
// local positions. Main thread.

#include "engine/base/Connection.h"
#include "engine/base/math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

#include <vector>

namespace engine {
class LineRenderer;
class Transform;
}  // namespace engine

namespace trelk {

class Photosphere;

class LineRendererScroll final : public engine::Component {
public:
    // Template data.
    void SetControlPoints(engine::Transform* point1, engine::Transform* point2,
                          engine::Transform* point3);
    void SetMaxVertex(int maxVertex) { _maxVertex = maxVertex; }
    void SetSpeed(float speed) { _speed = speed; }

    // Replaces the line's points with the curve sampled at t = 0, 1/_maxVertex, ... up to 1.
    void CreateCurve();

    [[nodiscard]] float Speed() const { return _speed; }
    [[nodiscard]] engine::Vector2 Offset() const { return _offset; }
    [[nodiscard]] const std::vector<engine::Vector3>& LinePoints() const { return _linePoints; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void OnIndicatorDiscovered(int count, int total);

    engine::Handle<Photosphere> photosphere;  // NOLINT(readability-identifier-naming)
    engine::Handle<engine::Transform> _point1;
    engine::Handle<engine::Transform> _point2;
    engine::Handle<engine::Transform> _point3;
    int _maxVertex = 12;
    float _speed = 0.5f;
    engine::Vector2 _offset{1.0f, 0.0f};
    engine::Handle<engine::LineRenderer> _lineRenderer;
    std::vector<engine::Vector3> _linePoints;
    engine::Connection _onCanvasPlaced;
    engine::Connection _onIndicatorDiscovered;
};

}  // namespace trelk
