/*
 * Drives the can from two sources: drag signals on the bus fade it in and out, while pointer
 * events scale it and the selected object. Entering records the object's scale before shrinking
 * it, and exiting depends on that record to restore it. A drop hands the object over for deletion
 * and announces it on the bus. The services come from Inject and may be null, so each use is
 * guarded.
 */
#include "module/creation/TrashCan.h"

#include "engine/di/Resolver.h"
#include "engine/di/SignalBus.h"
#include "engine/physics/Physics.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UiTweens.h"
#include "module/content/TrelkObject.h"
#include "module/core/CameraManager.h"
#include "module/core/TrelkSignals.h"
#include "module/creation/CreationToolsManager.h"
#include "module/creation/TrelkObjectManipulationManager.h"
#include "module/ui/UIUtils.h"

namespace trelk {

using namespace TrelkSignals::CreationTools;

void TrashCan::Awake() {
    // Taken before any tween touches the can; all later scaling starts from this value, so
    // repeated entries cannot make it grow step by step.
    trashCanOriginalScale = GetTransform().LocalScale();
    _group = GetComponent<engine::CanvasGroup>();
    if (!_group) {
        _group = GetGameObject().AddComponent<engine::CanvasGroup>();
    }
}

void TrashCan::Inject(engine::Resolver& resolver) {
    _manipulationManager = resolver.TryResolve<TrelkObjectManipulationManager>();
    _cameraManager = resolver.TryResolve<CameraManager>();
    _creationToolsManager = resolver.TryResolve<CreationToolsManager>();
    _signalBus = resolver.TryResolve<engine::SignalBus>();
    // If the component is not enabled yet, the later OnEnable finds the bus by itself.
    if (IsActiveAndEnabled()) {
        OnEnable();  // the enable before the injection found no bus to listen on
    }
}

void TrashCan::OnEnable() {
    // Hides the can before the bus check, so it starts out hidden even without a bus.
    if (engine::CanvasGroup* group = _group.Get()) {
        UIUtils::Opacity(*group, 0.0f, false, true);
    }
    if (_signalBus == nullptr) {
        return;
    }
    _onDragStarted = _signalBus->Subscribe<TrelkObjectDragStartedSignal>([this] { Fade(true); });
    _onDragStopped = _signalBus->Subscribe<TrelkObjectDragStoppedSignal>([this] { Fade(false); });
}

// Drag signals no longer reach the can while it is disabled; OnEnable subscribes again.
void TrashCan::OnDisable() {
    _onDragStarted.Release();
    _onDragStopped.Release();
}

void TrashCan::Fade(bool in) {
    engine::CanvasGroup* group = _group.Get();
    if (group == nullptr) {
        return;
    }
    FadeOptions options;
    options.Duration = trashCanFadeDuration;
    UIUtils::Fade(*group, this, in ? FadeMode::FadeIn : FadeMode::FadeOut, options);
}

// A true result also guarantees a manager and a selected object, which lets the three handlers
// dereference SelectedTrelkObject() without a check of their own.
bool TrashCan::IsValid(const engine::PointerEventData& data) const {
    return data.pointerDrag && _manipulationManager != nullptr &&
           _manipulationManager->SelectedTrelkObject() != nullptr;
}

void TrashCan::OnPointerEnter(engine::PointerEventData& data) {
    engine::TweenManager* tweens = engine::TweenManager::Current();
    if (!IsValid(data) || tweens == nullptr) {
        return;
    }
    engine::Transform& object = _manipulationManager->SelectedTrelkObject()->GetTransform();
    // Must be read before the shrink starts, since OnPointerExit scales back to this value.
    draggedSelectableOriginalScale = object.LocalScale();
    engine::TweenLocalScale(*tweens, object, engine::Vector3::Zero(), enteringTrashScaleDuration)
        ->SetEase(engine::Ease::OutCubic);
    // Grows from the original scale, not the current one: an original of 2 with factor 1.5 gives
    // 3, even if the can is still shrinking back.
    engine::TweenLocalScale(*tweens, GetTransform(), trashCanOriginalScale * fullTrashCanScaleFactor,
                            enteringTrashScaleDuration)
        ->SetEase(engine::Ease::OutCubic);
    engine::RaycastHit hit;
    // The object also slides to the point of the creation zone under the finger; when the ray
    // misses, it shrinks where it is.
    if (_cameraManager != nullptr &&
        _cameraManager->GetRaycastHit({data.position.x, data.position.y, 0.0f},
                                      _cameraManager->CreationZoneLayer(), hit, RaycastDistance)) {
        engine::TweenPosition(*tweens, object, hit.point, enteringTrashScaleDuration)
            ->SetEase(engine::Ease::OutCubic);
    }
}

void TrashCan::OnPointerExit(engine::PointerEventData& data) {
    engine::TweenManager* tweens = engine::TweenManager::Current();
    if (!IsValid(data) || tweens == nullptr) {
        return;
    }
    engine::Transform& object = _manipulationManager->SelectedTrelkObject()->GetTransform();
    // With the default times the old tween could outlast the new one: leaving after 0.1 s, the
    // shrink has 0.4 s left against 0.25 s for the way back, and would pull the scale to zero
    // again. The slide towards the can stops too, and the position is not restored.
    tweens->KillTweens(&object);
    engine::TweenLocalScale(*tweens, object, draggedSelectableOriginalScale,
                            exitingTrashScaleDuration);
    tweens->KillTweens(&GetTransform());
    engine::TweenLocalScale(*tweens, GetTransform(), trashCanOriginalScale,
                            exitingTrashScaleDuration);
}

void TrashCan::OnDrop(engine::PointerEventData& data) {
    if (!IsValid(data)) {
        return;
    }
    if (_creationToolsManager != nullptr) {
        _creationToolsManager->DeleteTrelkObject(_manipulationManager->SelectedTrelkObject(), false);
    }
    // Only the scale is reset here; the can fades out through the drag-stopped signal.
    if (engine::TweenManager* tweens = engine::TweenManager::Current()) {
        tweens->KillTweens(&GetTransform());
        engine::TweenLocalScale(*tweens, GetTransform(), trashCanOriginalScale,
                                trashCanScaleBackDuration)
            ->SetEase(engine::Ease::OutCubic);
    }
    if (_signalBus != nullptr) {
        _signalBus->Fire(TrelkObjectTrashedSignal{});
    }
}

}  // namespace trelk
