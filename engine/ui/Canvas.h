#pragma once
// The root of a UI tree. A screen-space canvas covers the screen: its rectangle is the screen
// size divided by the scale factor and its children's world positions are screen pixels (origin
// bottom-left, z = 0). A camera-space canvas covers the screen too, but lies in the scene on a
// plane `planeDistance` in front of its camera (facing it, one canvas unit = scale factor pixels),
// so it is drawn by that camera and sorted with the scene; without a camera it behaves as a
// screen-space one. A world-space canvas is a rectangle placed in the scene by its Transform.
// Pointer hits on camera-space and world-space canvases need a camera that turns screen points
// into rays (engine/render's UiCameraFor gives one for a Camera).
//
// Canvases take pointer hits in order: screen-space before the others, then higher sorting order
// first, then the canvas created later first; they are drawn in the reverse order (screen-space
// ones over the scene). A canvas nested in another belongs to the outer one unless it overrides
// the sorting order.
//
// The scale factor is fixed, or follows a reference resolution (interpolating between the width
// and the height ratio in log space by `matchWidthOrHeight`, as canvas scalers do).

#include "engine/base/math.h"
#include "engine/scene/Component.h"
#include "engine/ui/Fwd.h"

#include <memory>
#include <optional>
#include <vector>

namespace engine {

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

// Where a camera-space canvas lies: the world point seen at the centre of the camera's pixels at
// the plane's distance, the camera's rotation, the world size of one pixel there and the size of
// the camera's pixels (the screen's, or its target texture's).
struct UiCameraPlane {
    Vector3 center;
    Quaternion rotation;
    float pixelSize = 1.0f;
    Vector2 pixels;
};

// What camera-space and world-space canvases need from a camera. The renderer's camera (through
// UiCameraFor), or a test's, implements it. Answers are empty once the camera is gone.
class IUiCamera {
public:
    virtual ~IUiCamera() = default;
    [[nodiscard]] virtual std::optional<Ray> ScreenPointToRay(Vector2 screenPoint) const = 0;
    // Empty when the point is behind the camera.
    [[nodiscard]] virtual std::optional<Vector2> WorldToScreenPoint(Vector3 worldPoint) const = 0;
    [[nodiscard]] virtual std::optional<UiCameraPlane> PlaneAt(float distance) const = 0;
    // How far a world point is by the measure the renderer sorts transparent things with (nearer
    // ones are drawn later, over farther ones); 0 once the camera is gone.
    [[nodiscard]] virtual float SortDistance(Vector3 worldPoint) const = 0;
};

class Canvas final : public Component {
public:
    Canvas();

    [[nodiscard]] RenderMode GetRenderMode() const { return _renderMode; }
    void SetRenderMode(RenderMode mode);
    // True for a screen-space canvas, and for a camera-space one without a camera (of the root).
    [[nodiscard]] bool IsOverlay() const;
    // Distance of a camera-space canvas's plane from its camera, in metres along its forward axis.
    [[nodiscard]] float PlaneDistance() const { return _planeDistance; }
    void SetPlaneDistance(float distance);
    [[nodiscard]] int SortingOrder() const { return _sortingOrder; }
    void SetSortingOrder(int order) { _sortingOrder = order; }
    // For a nested canvas: use its own sorting order instead of the outer canvas's.
    [[nodiscard]] bool OverrideSorting() const { return _overrideSorting; }
    void SetOverrideSorting(bool value) { _overrideSorting = value; }

    // Screen pixels per canvas unit (the root canvas's for a nested one).
    [[nodiscard]] float ScaleFactor() const;
    void SetScaleFactor(float scale);
    void SetReferenceResolution(Vector2 resolution, float matchWidthOrHeight = 0.5f);
    void ClearReferenceResolution();

    // The camera of a camera-space or world-space canvas (the root canvas's for a nested one).
    [[nodiscard]] const std::shared_ptr<const IUiCamera>& WorldCamera() const;
    void SetWorldCamera(std::shared_ptr<const IUiCamera> camera);

    [[nodiscard]] bool IsRootCanvas() const;
    [[nodiscard]] Canvas& RootCanvas() const;
    // The order this canvas's content sorts by.
    [[nodiscard]] int EffectiveSortingOrder() const;
    [[nodiscard]] RectTransform& GetRectTransform() const;

    // The ray through a screen point that hits this canvas's content: straight into the screen
    // for a screen-space canvas, from the camera for a world-space one (empty without one).
    [[nodiscard]] std::optional<Ray> ScreenPointToRay(Vector2 screenPoint) const;
    [[nodiscard]] std::optional<Vector2> WorldToScreenPoint(Vector3 worldPoint) const;

    // Canvases enabled on active objects, in the order they were enabled.
    [[nodiscard]] static const std::vector<Canvas*>& ActiveCanvases();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RectTransform;
    // Makes the root rectangle of a screen-space or camera-space canvas cover the screen (and
    // places a camera-space one in front of its camera); false for a world-space canvas.
    bool DriveRoot(RectTransform& rect) const;

    RenderMode _renderMode = RenderMode::ScreenSpaceOverlay;
    float _planeDistance = 100.0f;
    int _sortingOrder = 0;
    bool _overrideSorting = false;
    float _scaleFactor = 1.0f;
    std::optional<Vector2> _referenceResolution;
    float _matchWidthOrHeight = 0.5f;
    std::shared_ptr<const IUiCamera> _worldCamera;
};

}  // namespace engine
