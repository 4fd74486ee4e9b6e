/*
 * Places a UI tree on the screen or in front of a camera, and converts points between the screen
 * and the canvas. Scale, camera, overlay state and point conversion are answered by the topmost
 * canvas, which is looked up through the parents on each call, so a reparented canvas needs no
 * notice. Setters that affect size or placement store the value and then force the rectangle to
 * update. DriveRoot turns those settings into anchors, size and transform. Enabled canvases enter
 * one shared list and leave it when disabled.
 */
#include "engine/ui/Canvas.h"

#include "engine/base/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
std::vector<Canvas*>& LiveCanvases() {
    // Being local to the function, the list is built on first use, whatever order other static
    // objects are initialised in.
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
    RequireRectTransform(GetGameObject());
}

void Canvas::OnEnable() {
    LiveCanvases().push_back(this);
}

void Canvas::OnDisable() {
    std::erase(LiveCanvases(), this);
}

const std::vector<Canvas*>& Canvas::ActiveCanvases() {
    return LiveCanvases();
}

void Canvas::SetRenderMode(RenderMode mode) {
    _renderMode = mode;
    GetRectTransform().ForceUpdate();
}

bool Canvas::IsOverlay() const {
    const Canvas& root = RootCanvas();
    return root._renderMode == RenderMode::ScreenSpaceOverlay ||
           (root._renderMode == RenderMode::ScreenSpaceCamera && !root._worldCamera);
}

void Canvas::SetPlaneDistance(float distance) {
    // Zero, negative, infinite and NaN distances fall back to 100 instead of keeping the previous
    // value.
    _planeDistance = std::isfinite(distance) && distance > 0.0f ? distance : 100.0f;
    GetRectTransform().ForceUpdate();
}

float Canvas::ScaleFactor() const {
    const Canvas& root = RootCanvas();
    if (&root != this) {
        // Recurses once at most, because the root's own root is itself.
        return root.ScaleFactor();
    }
    if (_referenceResolution && _renderMode != RenderMode::WorldSpace &&
        _referenceResolution->x > 0.0f && _referenceResolution->y > 0.0f) {
        const float widthRatio = static_cast<float>(Screen::Width()) / _referenceResolution->x;
        const float heightRatio = static_cast<float>(Screen::Height()) / _referenceResolution->y;
        // A zero ratio has no finite logarithm, so a screen without width or height uses the fixed
        // factor below.
        if (widthRatio > 0.0f && heightRatio > 0.0f) {
            // For a 1920x1080 screen and a 960x1080 reference the ratios are 2 and 1, their
            // logarithms 1 and 0. A match of 0.5 gives 2^0.5, about 1.41; a match of 0 gives the
            // width ratio, 2.
            const float logScale = Mathf::LerpUnclamped(
                std::log2(widthRatio), std::log2(heightRatio), _matchWidthOrHeight);
            return std::exp2(logScale);
        }
    }
    return _scaleFactor;
}

void Canvas::SetScaleFactor(float scale) {
    // NaN fails the comparison too and becomes 1. DriveRoot divides by this factor, so it must
    // stay above zero.
    _scaleFactor = scale > 0.0f ? scale : 1.0f;
    GetRectTransform().ForceUpdate();
}

void Canvas::SetReferenceResolution(Vector2 resolution, float matchWidthOrHeight) {
    _referenceResolution = resolution;
    _matchWidthOrHeight = Mathf::Clamp01(matchWidthOrHeight);
    GetRectTransform().ForceUpdate();
}

void Canvas::ClearReferenceResolution() {
    _referenceResolution.reset();
    GetRectTransform().ForceUpdate();
}

const std::shared_ptr<const IUiCamera>& Canvas::WorldCamera() const {
    const Canvas& root = RootCanvas();
    return &root == this ? _worldCamera : root.WorldCamera();
}

void Canvas::SetWorldCamera(std::shared_ptr<const IUiCamera> camera) {
    _worldCamera = std::move(camera);
    // The camera affects the rectangle only in camera-space mode; elsewhere it serves point
    // conversion and sorting.
    if (_renderMode == RenderMode::ScreenSpaceCamera) {
        GetRectTransform().ForceUpdate();
    }
}

bool Canvas::IsRootCanvas() const {
    return &RootCanvas() == this;
}

Canvas& Canvas::RootCanvas() const {
    Canvas* root = const_cast<Canvas*>(this);
    for (Transform* t = GetTransform().Parent(); t != nullptr; t = t->Parent()) {
        if (auto canvas = t->GetGameObject().GetComponent<Canvas>()) {
            // No early exit: each canvas found further up replaces the one before, so the topmost
            // wins.
            root = canvas.Get();
        }
    }
    return *root;
}

int Canvas::EffectiveSortingOrder() const {
    if (_overrideSorting || IsRootCanvas()) {
        return _sortingOrder;
    }
    // The nearest enclosing canvas that sorts on its own.
    for (Transform* t = GetTransform().Parent(); t != nullptr; t = t->Parent()) {
        if (auto canvas = t->GetGameObject().GetComponent<Canvas>()) {
            // The search ends at the root at the latest. With a root of order 5, a middle canvas
            // overriding with 10 and an inner one without an override, the inner one sorts by 10.
            if (canvas->_overrideSorting || canvas->IsRootCanvas()) {
                return canvas->_sortingOrder;
            }
        }
    }
    return _sortingOrder;
}

RectTransform& Canvas::GetRectTransform() const {
    return RequireRectTransform(GetGameObject());
}

std::optional<Ray> Canvas::ScreenPointToRay(Vector2 screenPoint) const {
    const Canvas& root = RootCanvas();
    if (root.IsOverlay()) {
        return Ray(Vector3(screenPoint.x, screenPoint.y, OverlayRayStart), Vector3::Forward());
    }
    if (const auto& camera = root._worldCamera) {
        return camera->ScreenPointToRay(screenPoint);
    }
    return std::nullopt;
}

std::optional<Vector2> Canvas::WorldToScreenPoint(Vector3 worldPoint) const {
    const Canvas& root = RootCanvas();
    if (root.IsOverlay()) {
        return worldPoint.XY();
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
    const float scale = ScaleFactor();
    auto width = static_cast<float>(Screen::Width());
    auto height = static_cast<float>(Screen::Height());
    Vector3 centre(width * 0.5f, height * 0.5f, 0.0f);
    Quaternion rotation = Quaternion::Identity();
    Vector3 scaleVector(scale, scale, 1.0f);  // world size of one canvas unit
    if (_renderMode == RenderMode::ScreenSpaceCamera && _worldCamera) {
        // If the camera gives no plane, the screen-sized values set above stay in force.
        if (const auto plane = _worldCamera->PlaneAt(_planeDistance)) {
            width = plane->pixels.x;
            height = plane->pixels.y;
            centre = plane->center;
            rotation = plane->rotation;
            // With a scale of 2 and pixels 0.01 wide in the world, one unit is 0.02 wide. A 1920
            // pixel plane is then 960 units, or 19.2 in the world, the same as 1920 times 0.01.
            const float unit = scale * plane->pixelSize;
            scaleVector = Vector3(unit, unit, unit);
        }
    }
    rect._anchorMin = Vector2(0.5f, 0.5f);
    rect._anchorMax = Vector2(0.5f, 0.5f);
    rect._pivot = Vector2(0.5f, 0.5f);
    rect._anchoredPosition = Vector2::Zero();
    rect._sizeDelta = Vector2(width / scale, height / scale);
    Transform& t = GetTransform();
    // Each transform value is written only when it differs, so a canvas that has not moved causes
    // no transform writes.
    if (t.Position() != centre) {
        t.SetPosition(centre);
    }
    if (t.Rotation() != rotation) {
        t.SetRotation(rotation);
    }
    if (t.LocalScale() != scaleVector) {
        t.SetLocalScale(scaleVector);
    }
    // Read back after the writes above, so that it records the local position this method left
    // behind.
    rect._lastWritten = t.LocalPosition();
    return true;
}

}  // namespace engine
