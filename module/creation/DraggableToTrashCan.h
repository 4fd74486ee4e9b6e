#pragma once
// The drag proxy of the selected content object: a screen-space element under the finger that
// takes the UI's drag of the same touch that moves the object in the scene, so that the trash can
// sees the finger pass over it and can take the drop. It carries engine::GestureTransparent (added
// when it awakes): a touch that begins on it still counts as a touch on the scene for the gesture
// layer, which therefore selects and moves the object under it (the rule is in
// engine/ui/GestureTransparent.h). While dragging it is half transparent and lets the pointer
// through to the trash can. A scene component on the creation tools' canvas; main thread.

#include "engine/di/IInjectable.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/ui/EventData.h"

namespace engine {
class Canvas;
class CanvasGroup;
class RectTransform;
class SignalBus;
}  // namespace engine

namespace trelk {

class TrelkObjectManipulationManager;

class DraggableToTrashCan final : public engine::Component,
                                  public engine::IInjectable,
                                  public engine::IPointerDownHandler,
                                  public engine::IPointerUpHandler,
                                  public engine::IBeginDragHandler,
                                  public engine::IDragHandler,
                                  public engine::IEndDragHandler {
public:
    void Inject(engine::Resolver& resolver) override;

    [[nodiscard]] bool AllowDragging() const { return allowDragging; }

    void OnPointerDown(engine::PointerEventData& data) override;
    void OnPointerUp(engine::PointerEventData& data) override;
    void OnBeginDrag(engine::PointerEventData& data) override;
    void OnDrag(engine::PointerEventData& data) override;
    void OnEndDrag(engine::PointerEventData& data) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::CanvasGroup* Group();

    engine::Handle<engine::RectTransform> _rect;
    engine::Handle<engine::CanvasGroup> _group;
    engine::Handle<engine::Canvas> _canvas;
    bool allowDragging = false;  // NOLINT(readability-identifier-naming)
    TrelkObjectManipulationManager* _manipulationManager = nullptr;
    engine::SignalBus* _signalBus = nullptr;
};

}  // namespace trelk
