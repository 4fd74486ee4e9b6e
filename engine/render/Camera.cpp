/*
 * Turns a camera's settings and its object's pose into matrices, rays and point conversions, and
 * keeps the list of enabled cameras. Screen points become viewport points by dividing by the pixel
 * size, and world points go through the view and projection matrices. The way back to the world
 * runs through ViewSegment, which inverts whatever ProjectionMatrix returns, so a custom
 * projection applies in both directions. The matrices are computed again on each call, so a
 * changed setting or a moved object shows at once.
 */
#include "engine/render/Camera.h"

#include "engine/base/Screen.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace engine {

namespace {
// A function-local static is built on first use, so a camera enabled early never meets an
// unconstructed list.
std::vector<Camera*>& LiveCameras() {
    static std::vector<Camera*> cameras;
    return cameras;
}
}  // namespace

// Only reached registered when a world was torn down without callbacks.
Camera::~Camera() {
    Unregister();
}

void Camera::OnEnable() {
    // The flag keeps a camera in the list at most once, and lets Unregister run again from the
    // destructor without effect.
    if (!_registered) {
        LiveCameras().push_back(this);
        _registered = true;
    }
}

void Camera::OnDisable() {
    Unregister();
}

void Camera::Unregister() {
    if (_registered) {
        // Erasing keeps the others in the order they were enabled, which decides the camera Main
        // returns when several carry the tag.
        std::erase(LiveCameras(), this);
        _registered = false;
    }
}

Camera* Camera::Main() {
    for (Camera* camera : LiveCameras()) {
        if (camera->CompareTag("MainCamera")) {
            return camera;
        }
    }
    return nullptr;
}

// This is the live list, not a copy: enabling or disabling a camera while looping over it
// invalidates the iterators.
const std::vector<Camera*>& Camera::AllCameras() {
    return LiveCameras();
}

void Camera::SetFieldOfView(float degrees) {
    // At 0 or 180 degrees the perspective scale, built on the tangent of half the angle, would
    // break down.
    _fieldOfView = Mathf::Clamp(degrees, 1e-5f, 179.0f);
}

void Camera::SetNearClipPlane(float metres) {
    _nearClipPlane = std::max(metres, 1e-5f);
}

void Camera::SetFarClipPlane(float metres) {
    // Stored as given; ProjectionMatrix raises it when it does not lie beyond the near plane, so
    // the two planes can be set in either order.
    _farClipPlane = metres;
}

int Camera::PixelWidth() const {
    if (_targetTexture) {
        return _targetTexture->Width();
    }
    return _targetSize ? _targetSize->first : Screen::Width();
}

int Camera::PixelHeight() const {
    if (_targetTexture) {
        return _targetTexture->Height();
    }
    return _targetSize ? _targetSize->second : Screen::Height();
}

void Camera::SetTargetTexture(std::shared_ptr<RenderTexture> texture) {
    _targetTexture = std::move(texture);
}

void Camera::Render() {
    RenderPipeline* pipeline = RenderPipeline::Current();
    if (pipeline == nullptr) {
        throw std::logic_error("Camera::Render: no RenderPipeline");
    }
    pipeline->RenderCamera(*this);
}

float Camera::Aspect() const {
    int height = PixelHeight();
    // Without a height there is no ratio, so a square view is assumed rather than dividing by
    // zero.
    return height > 0 ? static_cast<float>(PixelWidth()) / static_cast<float>(height) : 1.0f;
}

void Camera::SetTargetSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("Camera::SetTargetSize: " + std::to_string(width) + " x " +
                                    std::to_string(height) + " is not a size");
    }
    _targetSize = std::make_pair(width, height);
}

Matrix4x4 Camera::ProjectionMatrix() const {
    if (_customProjection) {
        return *_customProjection;
    }
    // A far plane at or before the near one would make a singular matrix.
    float farPlane = std::max(_farClipPlane, _nearClipPlane + 1e-3f);
    if (_orthographic) {
        // A size of 5 on a 1920 x 1080 target sees 10 metres in height and about 17.8 in width.
        float halfWidth = _orthographicSize * Aspect();
        return Matrix4x4::Ortho(-halfWidth, halfWidth, -_orthographicSize, _orthographicSize,
                                _nearClipPlane, farPlane);
    }
    return Matrix4x4::Perspective(_fieldOfView, Aspect(), _nearClipPlane, farPlane);
}

Matrix4x4 Camera::WorldToCameraMatrix() const {
    const Transform& t = GetTransform();
    // The right-hand factor applies first: the point is moved so that the camera is the origin,
    // then turned into its axes. This undoes CameraToWorldMatrix, which also uses unit scale.
    return Matrix4x4::Rotate(Quaternion::Inverse(t.Rotation())) *
           Matrix4x4::Translate(-t.Position());
}

Matrix4x4 Camera::CameraToWorldMatrix() const {
    const Transform& t = GetTransform();
    return Matrix4x4::TRS(t.Position(), t.Rotation(), Vector3::One());
}

Vector3 Camera::WorldToViewportPoint(Vector3 worldPoint) const {
    Vector3 view = WorldToCameraMatrix().MultiplyPoint3x4(worldPoint);
    Vector4 clip = ProjectionMatrix() * Vector4(view, 1.0f);
    // A point in the camera's own plane has no projection; report the centre rather than divide
    // by zero.
    float w = clip.w != 0.0f ? clip.w : 1.0f;
    // Maps -1..1 to 0..1, so 0.5 after the divide becomes 0.75. The z is the view-space distance,
    // which ViewportToWorldPoint expects back.
    return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, view.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 worldPoint) const {
    return ViewportToScreenPoint(WorldToViewportPoint(worldPoint));
}

void Camera::ViewSegment(Vector3 viewportPoint, Vector3& nearPoint, Vector3& farPoint) const {
    Matrix4x4 inverseProjection = ProjectionMatrix().Inverse();
    float x = viewportPoint.x * 2.0f - 1.0f;
    float y = viewportPoint.y * 2.0f - 1.0f;
    nearPoint = inverseProjection.MultiplyPoint({x, y, -1.0f});
    farPoint = inverseProjection.MultiplyPoint({x, y, 1.0f});
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewportPoint) const {
    Vector3 nearPoint;
    Vector3 farPoint;
    ViewSegment(viewportPoint, nearPoint, farPoint);
    // Every view point projecting to (x, y) lies on the line through the two; pick the one at z.
    float span = farPoint.z - nearPoint.z;
    // With planes at 0.3 and 1000, z = 10 gives t = 9.7 / 999.7, about 0.0097. A z outside the
    // planes gives t outside 0..1, hence the unclamped interpolation.
    float t = span != 0.0f ? (viewportPoint.z - nearPoint.z) / span : 0.0f;
    return CameraToWorldMatrix().MultiplyPoint3x4(Vector3::LerpUnclamped(nearPoint, farPoint, t));
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screenPoint) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(screenPoint));
}

Ray Camera::ViewportPointToRay(Vector3 viewportPoint) const {
    Vector3 nearPoint;
    Vector3 farPoint;
    ViewSegment(viewportPoint, nearPoint, farPoint);
    Matrix4x4 toWorld = CameraToWorldMatrix();
    Vector3 origin = toWorld.MultiplyPoint3x4(nearPoint);
    // Joining the two plane points suits both projections: perspective rays fan out, orthographic
    // ones run parallel.
    return Ray(origin, toWorld.MultiplyPoint3x4(farPoint) - origin);
}

Ray Camera::ScreenPointToRay(Vector3 screenPoint) const {
    return ViewportPointToRay(ScreenToViewportPoint(screenPoint));
}

Vector3 Camera::ScreenToViewportPoint(Vector3 screenPoint) const {
    return {screenPoint.x / static_cast<float>(PixelWidth()),
            screenPoint.y / static_cast<float>(PixelHeight()), screenPoint.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 viewportPoint) const {
    return {viewportPoint.x * static_cast<float>(PixelWidth()),
            viewportPoint.y * static_cast<float>(PixelHeight()), viewportPoint.z};
}

}  // namespace engine
