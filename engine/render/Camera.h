#pragma once
// A camera: where the scene is seen from (its object's position and rotation; scale is ignored)
// and how it is projected onto its pixels. View space looks along +Z and is left-handed; clip
// depth runs -1..1 (GL). Screen points are pixels with the origin at the bottom-left; viewport
// points run 0..1 over the same area. Screen and viewport points carry in z the distance along
// the camera's forward axis.
//
// Enabled cameras on active objects are listed in `allCameras()` in the order they were enabled;
// the renderer draws them by `depth`. `main()` is the first of them tagged "MainCamera".

#include "engine/base/math.h"
#include "engine/scene/Component.h"

#include <memory>
#include <optional>
#include <vector>

namespace engine {

class RenderTexture;

enum class CameraClearFlags {
    SolidColor,  // colour and depth cleared to backgroundColor
    Depth,       // depth only (overlays on what earlier cameras drew)
    Nothing,
};

class Camera final : public Component {
public:
    Camera() = default;
    ~Camera() override;

    // Vertical field of view in degrees, kept within (0, 180).
    [[nodiscard]] float FieldOfView() const { return _fieldOfView; }
    void SetFieldOfView(float degrees);
    // Metres along forward; near is kept above zero and far beyond near.
    [[nodiscard]] float NearClipPlane() const { return _nearClipPlane; }
    void SetNearClipPlane(float metres);
    [[nodiscard]] float FarClipPlane() const { return _farClipPlane; }
    void SetFarClipPlane(float metres);
    // Orthographic cameras see a box; `orthographicSize` is half its height in metres.
    [[nodiscard]] bool Orthographic() const { return _orthographic; }
    void SetOrthographic(bool orthographic) { _orthographic = orthographic; }
    [[nodiscard]] float OrthographicSize() const { return _orthographicSize; }
    void SetOrthographicSize(float halfHeight) { _orthographicSize = halfHeight; }

    // Where the camera draws: this render texture when set, else the screen. The camera keeps
    // the texture alive while it is its target.
    [[nodiscard]] const std::shared_ptr<RenderTexture>& TargetTexture() const {
        return _targetTexture;
    }
    void SetTargetTexture(std::shared_ptr<RenderTexture> texture);
    // Draws this camera into its target now, outside the frame's camera pass (also when the
    // camera is disabled). Needs a RenderPipeline (std::logic_error otherwise).
    void Render();

    // The size of what it renders into: the target texture's when set, else the target size when
    // set, else the screen's.
    [[nodiscard]] int PixelWidth() const;
    [[nodiscard]] int PixelHeight() const;
    [[nodiscard]] float Aspect() const;
    void SetTargetSize(int width, int height);
    void ClearTargetSize() { _targetSize.reset(); }
    [[nodiscard]] bool HasTargetSize() const { return _targetSize.has_value(); }

    // Layers drawn (bit i = layer i); everything by default.
    [[nodiscard]] int CullingMask() const { return _cullingMask; }
    void SetCullingMask(int mask) { _cullingMask = mask; }
    [[nodiscard]] Color BackgroundColor() const { return _backgroundColor; }
    void SetBackgroundColor(Color color) { _backgroundColor = color; }
    [[nodiscard]] CameraClearFlags ClearFlags() const { return _clearFlags; }
    void SetClearFlags(CameraClearFlags flags) { _clearFlags = flags; }
    // Draw order among cameras: lower first.
    [[nodiscard]] float Depth() const { return _depth; }
    void SetDepth(float depth) { _depth = depth; }

    // From fieldOfView (or orthographicSize), aspect and the clip planes, unless a projection was
    // set (an AR device's intrinsics); every conversion below goes through this matrix.
    [[nodiscard]] Matrix4x4 ProjectionMatrix() const;
    void SetProjectionMatrix(const Matrix4x4& projection) { _customProjection = projection; }
    void ResetProjectionMatrix() { _customProjection.reset(); }
    [[nodiscard]] Matrix4x4 WorldToCameraMatrix() const;
    [[nodiscard]] Matrix4x4 CameraToWorldMatrix() const;

    // Rays start on the near plane and run away from the camera (unit direction).
    [[nodiscard]] Ray ScreenPointToRay(Vector3 screenPoint) const;
    [[nodiscard]] Ray ViewportPointToRay(Vector3 viewportPoint) const;
    [[nodiscard]] Vector3 WorldToScreenPoint(Vector3 worldPoint) const;
    [[nodiscard]] Vector3 WorldToViewportPoint(Vector3 worldPoint) const;
    // The world point seen at (x, y) at distance z along forward.
    [[nodiscard]] Vector3 ScreenToWorldPoint(Vector3 screenPoint) const;
    [[nodiscard]] Vector3 ViewportToWorldPoint(Vector3 viewportPoint) const;
    [[nodiscard]] Vector3 ScreenToViewportPoint(Vector3 screenPoint) const;
    [[nodiscard]] Vector3 ViewportToScreenPoint(Vector3 viewportPoint) const;

    // Null when no enabled camera on an active object is tagged "MainCamera". Valid until the end
    // of the frame.
    [[nodiscard]] static Camera* Main();
    [[nodiscard]] static const std::vector<Camera*>& AllCameras();
    [[nodiscard]] static int AllCamerasCount() { return static_cast<int>(AllCameras().size()); }

private:
    void OnEnable() override;
    void OnDisable() override;
    void Unregister();
    // The view-space points seen at a viewport (x, y) on the near and far planes.
    void ViewSegment(Vector3 viewportPoint, Vector3& nearPoint, Vector3& farPoint) const;

    float _fieldOfView = 60.0f;
    float _nearClipPlane = 0.3f;
    float _farClipPlane = 1000.0f;
    bool _orthographic = false;
    float _orthographicSize = 5.0f;
    std::optional<std::pair<int, int>> _targetSize;
    std::shared_ptr<RenderTexture> _targetTexture;
    int _cullingMask = ~0;
    Color _backgroundColor = Color::Black();
    CameraClearFlags _clearFlags = CameraClearFlags::SolidColor;
    float _depth = 0.0f;
    std::optional<Matrix4x4> _customProjection;
    bool _registered = false;
};

}  // namespace engine
