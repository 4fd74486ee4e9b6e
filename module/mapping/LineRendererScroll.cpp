/*
 * Builds a curve for a line renderer and scrolls its texture. OnEnable zeroes the speed and
 * subscribes to two events: a placement rebuilds the curve, and a discovery count picks the scroll
 * direction, which Update turns into a texture offset. Without a photosphere found in Awake,
 * neither the placement event nor the scrolling is active.
 */
#include "module/mapping/LineRendererScroll.h"

#include "engine/base/Time.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "module/mapping/Photosphere.h"
#include "module/mapping/PhotosphereRaycasting.h"

namespace trelk {

void LineRendererScroll::SetControlPoints(engine::Transform* point1, engine::Transform* point2,
                                          engine::Transform* point3) {
    _point1 = point1;
    _point2 = point2;
    _point3 = point3;
}

void LineRendererScroll::Awake() {
    photosphere = GetGameObject().GetComponentInParent<Photosphere>(true);
    _lineRenderer = GetGameObject().GetComponentInChildren<engine::LineRenderer>(true);
    if (_lineRenderer) {
        // The curve's points are the control points' local positions.
        _lineRenderer->SetUseWorldSpace(false);
    }
}

void LineRendererScroll::OnEnable() {
    // Drops whatever SetSpeed stored earlier, so the line stands still until a discovery arrives.
    _speed = 0.0f;
    if (photosphere) {
        _onCanvasPlaced = photosphere->OnCanvasPlaced().Subscribe([this] { CreateCurve(); });
    }
    _onIndicatorDiscovered = PhotosphereRaycasting::OnIndicatorDiscovered().Subscribe(
        [this](int count, int total) { OnIndicatorDiscovered(count, total); });
}

void LineRendererScroll::OnDisable() {
    // The callbacks capture this, so they must not stay connected while the component is disabled;
    // OnEnable connects them anew.
    _onCanvasPlaced.Release();
    _onIndicatorDiscovered.Release();
}

void LineRendererScroll::OnIndicatorDiscovered(int count, int /*total*/) {
    _speed = count == 1 ? -1.0f : count == 2 ? 1.0f : 0.0f;
}

void LineRendererScroll::Update() {
    if (!photosphere) {
        return;
    }
    // Absolute game time times speed, not a running sum: at 10 s with speed -1 the offset is -10,
    // and speed 0 puts it back at 0.
    _offset.x = static_cast<float>(engine::Time::GetTime()) * _speed;
    if (_lineRenderer) {
        if (const std::shared_ptr<engine::Material>& material = _lineRenderer->SharedMaterial()) {
            material->SetMainTextureOffset(_offset);
        }
    }
}

void LineRendererScroll::CreateCurve() {
    // Cleared before the checks, so LinePoints reads empty when a control point is missing or the
    // vertex count is not positive, while the renderer keeps the points it had. The count check
    // also keeps the division below from dividing by zero.
    _linePoints.clear();
    if (!_point1 || !_point2 || !_point3 || _maxVertex <= 0) {
        return;
    }
    const engine::Vector3 p1 = _point1->LocalPosition();
    const engine::Vector3 p2 = _point2->LocalPosition();
    const engine::Vector3 p3 = _point3->LocalPosition();
    // Integer steps, so that t = 1 is reached exactly instead of missed by rounding.
    for (int i = 0; i <= _maxVertex; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(_maxVertex);
        // De Casteljau's construction: with x values 0, 1, 0 and t = 0.5 both inner steps give
        // 0.5, and so does the outer one, so the curve bends towards the second point without
        // reaching it. A vertex count of 12 yields 13 points.
        _linePoints.push_back(engine::Vector3::Lerp(engine::Vector3::Lerp(p1, p2, t),
                                                    engine::Vector3::Lerp(p2, p3, t), t));
    }
    if (_lineRenderer) {
        _lineRenderer->SetPositions(_linePoints);
    }
}

}  // namespace trelk
