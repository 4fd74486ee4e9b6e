#pragma once
// The trash can of the creation tools: hidden until a content object is dragged (by its proxy,
// DraggableToTrashCan), it shrinks the object into itself while the finger is over it, gives the
// object its size back when the finger leaves, and deletes the object when the drag ends on it.
// Pointer events count only while a drag is in progress and an object is selected. A scene
// component on the creation tools' canvas; tweens on TweenManager::Current(); main thread.

#include "engine/base/Connection.h"
#include "engine/base/math.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/ui/EventData.h"

namespace engine {
class CanvasGroup;
class SignalBus;
}  // namespace engine

namespace trelk {

class CameraManager;
class CreationToolsManager;
class TrelkObjectManipulationManager;

class TrashCan final : public engine::Component,
                       public engine::IInjectable,
                       public engine::IPointerEnterHandler,
                       public engine::IPointerExitHandler,
                       public engine::IDropHandler {
public:
    // Seconds, and the can's scale while an object is over it.
    float enteringTrashScaleDuration = 0.5f;  // NOLINT(readability-identifier-naming)
    float exitingTrashScaleDuration = 0.25f;  // NOLINT(readability-identifier-naming)
    float trashCanScaleBackDuration = 0.5f;   // NOLINT(readability-identifier-naming)
    float fullTrashCanScaleFactor = 1.5f;     // NOLINT(readability-identifier-naming)
    float trashCanFadeDuration = 0.4f;        // NOLINT(readability-identifier-naming)
    // Metres that the drop ray reaches.
    static constexpr float RaycastDistance = 20.0f;

    void Inject(engine::Resolver& resolver) override;

    void OnPointerEnter(engine::PointerEventData& data) override;
    void OnPointerExit(engine::PointerEventData& data) override;
    void OnDrop(engine::PointerEventData& data) override;

    [[nodiscard]] engine::Vector3 OriginalScale() const { return trashCanOriginalScale; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    [[nodiscard]] bool IsValid(const engine::PointerEventData& data) const;
    void Fade(bool in);

    engine::Handle<engine::CanvasGroup> _group;
    engine::Vector3 trashCanOriginalScale;           // NOLINT(readability-identifier-naming)
    engine::Vector3 draggedSelectableOriginalScale;  // NOLINT(readability-identifier-naming)
    TrelkObjectManipulationManager* _manipulationManager = nullptr;
    CameraManager* _cameraManager = nullptr;
    CreationToolsManager* _creationToolsManager = nullptr;
    engine::SignalBus* _signalBus = nullptr;
    engine::Connection _onDragStarted;
    engine::Connection _onDragStopped;
};

}  // namespace trelk
