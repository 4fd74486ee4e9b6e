#include "engine/ui/Canvas.h"

#include "engine/base/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
std::vector<Canvas*>& Registry() {
    static std::vector<Canvas*> canvases;
    return canvases;
}
// Screen-space content lies on z = 0; rays start this far in front of it.
constexpr float OverlayRayStart = -100000.0f;
}  // namespace

Canvas::Canvas() {
    if (auto rect = GetComponent<RectTransform>()) {
        rect->_drivenBy = Handle<Canvas>(this);
    }
}

void Canvas::Awake() {
    RequireRectTransform(gameObject());
}

void Canvas::OnEnable() {
    Registry().push_back(this);
}

void Canvas::OnDisable() {
    std::erase(Registry(), this);
}

const std::vector<Canvas*>& Canvas::ActiveCanvases() {
    return Registry();
}

void Canvas::SetRenderMode(RenderMode mode) {
    _renderMode = mode;
    rectTransform().ForceUpdate();
}

bool Canvas::IsOverlay() const {
    const Canvas& root = rootCanvas();
    return root._renderMode == RenderMode::ScreenSpaceOverlay ||
           (root._renderMode == RenderMode::ScreenSpaceCamera && !root._worldCamera);
}

void Canvas::SetPlaneDistance(float distance) {
    _planeDistance = std::isfinite(distance) && distance > 0.0f ? distance : 100.0f;
    rectTransform().ForceUpdate();
}

float Canvas::scaleFactor() const {
    const Canvas& root = rootCanvas();
    if (&root != this) {
        return root.scaleFactor();
    }
    if (_referenceResolution && _renderMode != RenderMode::WorldSpace &&
        _referenceResolution->x > 0.0f && _referenceResolution->y > 0.0f) {
        const float widthRatio = static_cast<float>(Screen::width()) / _referenceResolution->x;
        const float heightRatio = static_cast<float>(Screen::height()) / _referenceResolution->y;
        if (widthRatio > 0.0f && heightRatio > 0.0f) {
            const float logScale = Mathf::LerpUnclamped(
                std::log2(widthRatio), std::log2(heightRatio), _matchWidthOrHeight);
            return std::exp2(logScale);
        }
    }
    return _scaleFactor;
}

void Canvas::SetScaleFactor(float scale) {
    _scaleFactor = scale > 0.0f ? scale : 1.0f;
    rectTransform().ForceUpdate();
}

void Canvas::SetReferenceResolution(Vector2 resolution, float matchWidthOrHeight) {
    _referenceResolution = resolution;
    _matchWidthOrHeight = Mathf::Clamp01(matchWidthOrHeight);
    rectTransform().ForceUpdate();
}

void Canvas::ClearReferenceResolution() {
    _referenceResolution.reset();
    rectTransform().ForceUpdate();
}

const std::shared_ptr<const IUiCamera>& Canvas::worldCamera() const {
    const Canvas& root = rootCanvas();
    return &root == this ? _worldCamera : root.worldCamera();
}

void Canvas::SetWorldCamera(std::shared_ptr<const IUiCamera> camera) {
    _worldCamera = std::move(camera);
    if (_renderMode == RenderMode::ScreenSpaceCamera) {
        rectTransform().ForceUpdate();
    }
}

bool Canvas::isRootCanvas() const {
    return &rootCanvas() == this;
}

Canvas& Canvas::rootCanvas() const {
    Canvas* root = const_cast<Canvas*>(this);
    for (Transform* t = transform().parent(); t != nullptr; t = t->parent()) {
        if (auto canvas = t->gameObject().GetComponent<Canvas>()) {
            root = canvas.Get();
        }
    }
    return *root;
}

int Canvas::effectiveSortingOrder() const {
    if (_overrideSorting || isRootCanvas()) {
        return _sortingOrder;
    }
    // The nearest enclosing canvas that sorts on its own.
    for (Transform* t = transform().parent(); t != nullptr; t = t->parent()) {
        if (auto canvas = t->gameObject().GetComponent<Canvas>()) {
            if (canvas->_overrideSorting || canvas->isRootCanvas()) {
                return canvas->_sortingOrder;
            }
        }
    }
    return _sortingOrder;
}

RectTransform& Canvas::rectTransform() const {
    return RequireRectTransform(gameObject());
}

std::optional<Ray> Canvas::ScreenPointToRay(Vector2 screenPoint) const {
    const Canvas& root = rootCanvas();
    if (root.IsOverlay()) {
        return Ray(Vector3(screenPoint.x, screenPoint.y, OverlayRayStart), Vector3::forward());
    }
    if (const auto& camera = root._worldCamera) {
        return camera->ScreenPointToRay(screenPoint);
    }
    return std::nullopt;
}

std::optional<Vector2> Canvas::WorldToScreenPoint(Vector3 worldPoint) const {
    const Canvas& root = rootCanvas();
    if (root.IsOverlay()) {
        return worldPoint.xy();
    }
    if (const auto& camera = root._worldCamera) {
        return camera->WorldToScreenPoint(worldPoint);
    }
    return std::nullopt;
}

bool Canvas::DriveRoot(RectTransform& rect) const {
    if (_renderMode == RenderMode::WorldSpace) {
        return false;
    }
    const float scale = scaleFactor();
    auto width = static_cast<float>(Screen::width());
    auto height = static_cast<float>(Screen::height());
    Vector3 centre(width * 0.5f, height * 0.5f, 0.0f);
    Quaternion rotation = Quaternion::identity();
    Vector3 scaleVector(scale, scale, 1.0f);  // world size of one canvas unit
    if (_renderMode == RenderMode::ScreenSpaceCamera && _worldCamera) {
        if (const auto plane = _worldCamera->PlaneAt(_planeDistance)) {
            width = plane->pixels.x;
            height = plane->pixels.y;
            centre = plane->center;
            rotation = plane->rotation;
            const float unit = scale * plane->pixelSize;
            scaleVector = Vector3(unit, unit, unit);
        }
    }
    rect._anchorMin = Vector2(0.5f, 0.5f);
    rect._anchorMax = Vector2(0.5f, 0.5f);
    rect._pivot = Vector2(0.5f, 0.5f);
    rect._anchoredPosition = Vector2::zero();
    rect._sizeDelta = Vector2(width / scale, height / scale);
    Transform& t = transform();
    if (t.position() != centre) {
        t.SetPosition(centre);
    }
    if (t.rotation() != rotation) {
        t.SetRotation(rotation);
    }
    if (t.localScale() != scaleVector) {
        t.SetLocalScale(scaleVector);
    }
    rect._lastWritten = t.localPosition();
    return true;
}

}  // namespace engine
