#pragma once
// Turns the gesture layer's readings into changes of the selected content object: each frame the
// fingers on the selected object move it over the creation zone (keeping the point the finger
// first touched under the fingers), twist it about its own z axis and pinch its uniform scale
// between MinScale and MaxScale. It also keeps track of which content object the tools act on,
// tells the layering service about every selection, and opens or closes the text tool as text
// objects are selected and dragged.
//
// Gestures: the gesture layer (engine::GestureLayer::Current() when the service starts) selects
// by touch before the UI sees the touch, so the drag proxy's pointer down in the same frame
// already finds the object selected. A creation scene service: the scene's context owns it and
// ticks it; main thread only.

#include "engine/base/Connection.h"
#include "engine/base/math.h"
#include "engine/di/Lifecycle.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/Handle.h"
#include "module/core/TrelkSignals.h"

#include <string_view>
#include <vector>

namespace engine {
class GestureLayer;
class TouchSelectable;
struct Finger;
}  // namespace engine

namespace trelk {

class ArAnalyticsManager;
class CameraManager;
class TrelkObject;

class TrelkObjectManipulationManager final : public engine::IInitializable,
                                             public engine::IDisposable,
                                             public engine::ITickable {
public:
    static constexpr std::string_view CreationLayerName = "CreationZone";
    // Twist turns the object about its own local z axis.
    static constexpr engine::Vector3 RotationalAxis{0.0f, 0.0f, 1.0f};
    static constexpr float ScaleSensitivity = 1.0f;
    static constexpr float Dampening = -1.0f;
    static constexpr float MinScale = 0.1f;
    static constexpr float MaxScale = 8.0f;
    // Metres that the drag rays reach.
    static constexpr float RaycastDistance = 20.0f;

    // `gestures` null: the layer current when the service is made.
    TrelkObjectManipulationManager(CameraManager& cameraManager, engine::SignalBus& signalBus,
                                   ArAnalyticsManager& analytics,
                                   engine::GestureLayer* gestures = nullptr);
    ~TrelkObjectManipulationManager() override;

    void Initialize() override;
    void Dispose() override;
    // Moves, turns and scales the selected object by this frame's fingers.
    void Tick() override;

    [[nodiscard]] bool CanManipulate() const { return _canManipulate; }
    // Null when nothing is selected or the object is gone.
    [[nodiscard]] TrelkObject* SelectedTrelkObject() const { return _selectedTrelkObject.Get(); }
    [[nodiscard]] bool IsDraggingTrelkObject() const { return _isDraggingTrelkObject; }
    // The object the tools act on (null for none); no notification.
    void SetSelectedTrelkObject(TrelkObject* trelkObject);

private:
    void OnFingerDown(const engine::Finger& finger);
    void OnObjectSelected(engine::TouchSelectable& selectable, const engine::Finger& finger);
    void OnSetManipulationState(const TrelkSignals::CreationTools::SetManipulationStateSignal& s);
    void OnDragStarted();
    void OnDragStopped();
    // The hit of a ray through `screenPoint` on the creation zone, within RaycastDistance.
    [[nodiscard]] bool CreationZoneHit(engine::Vector2 screenPoint, engine::Vector3& hit) const;
    [[nodiscard]] bool SelectedIsText() const;

    CameraManager& _cameraManager;
    engine::SignalBus& _signalBus;
    ArAnalyticsManager& _analytics;
    engine::GestureLayer* _gestures;
    int _previousSelectionLayers = ~0;
    bool _canManipulate = true;
    bool _isDraggingTrelkObject = false;
    engine::Handle<TrelkObject> _selectedTrelkObject;
    // The gesture layer's selection, refilled each frame.
    std::vector<engine::TouchSelectable*> selectedObjects;  // NOLINT(readability-identifier-naming)
    // Finger hit point minus the object's position, taken at each finger down.
    engine::Vector3 hitOffset;  // NOLINT(readability-identifier-naming)
    engine::Connection _onFingerDown;
    engine::Connection _onObjectSelected;
    engine::Connection _onManipulationState;
    engine::Connection _onDragStarted;
    engine::Connection _onDragStopped;
};

}  // namespace trelk
