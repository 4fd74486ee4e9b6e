/*
 * Links the gesture layer, the signal bus and the view graph around one selected object.
 * Initialize narrows what touches can pick and subscribes; Dispose undoes both. Gesture callbacks
 * record the selection and the grab offset, which Tick then uses each frame to place, turn and
 * scale the object. Drag signals set a flag that holds back the text tool until the drag ends. The
 * selection is kept in a handle, so a destroyed object reads as null.
 */
#include "module/creation/TrelkObjectManipulationManager.h"

#include "engine/base/log.h"
#include "engine/input/GestureLayer.h"
#include "engine/input/Gestures.h"
#include "engine/input/TouchSelectable.h"
#include "engine/physics/Physics.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/content/TrelkObject.h"
#include "module/content/TrelkStickerImportedImageStickerObject.h"
#include "module/content/TrelkStickerSpriteStickerObject.h"
#include "module/content/TrelkTextStickerObject.h"
#include "module/core/CameraManager.h"
#include "module/core/TrelkConstants.h"
#include "module/ui/ViewShellPopups.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace trelk {

namespace {

const engine::Logger TrelkObjectManipulationManagerLog("TrelkObjectManipulationManager");

using namespace TrelkSignals::CreationTools;

}  // namespace

// With no layer passed and none current, _gestures stays null; Initialize then subscribes to the
// bus signals only, and Tick returns at once.
TrelkObjectManipulationManager::TrelkObjectManipulationManager(CameraManager& cameraManager,
                                                               engine::SignalBus& signalBus,
                                                               ArAnalyticsManager& analytics,
                                                               engine::GestureLayer* gestures)
    : _cameraManager(cameraManager),
      _signalBus(signalBus),
      _analytics(analytics),
      _gestures(gestures != nullptr ? gestures : engine::GestureLayer::Current()) {
}

TrelkObjectManipulationManager::~TrelkObjectManipulationManager() = default;

void TrelkObjectManipulationManager::Initialize() {
    _onManipulationState = _signalBus.Subscribe<SetManipulationStateSignal>(
        this, &TrelkObjectManipulationManager::OnSetManipulationState);
    _onDragStarted = _signalBus.Subscribe<TrelkObjectDragStartedSignal>(
        this, &TrelkObjectManipulationManager::OnDragStarted);
    _onDragStopped = _signalBus.Subscribe<TrelkObjectDragStoppedSignal>(
        this, &TrelkObjectManipulationManager::OnDragStopped);
    if (_gestures == nullptr) {
        TrelkObjectManipulationManagerLog.Warning(
            "No gesture layer: content cannot be selected or moved by touch");
        return;
    }
    // Content is picked, never the surface it stands on (which lies under every sticker).
    _previousSelectionLayers = _gestures->SelectionLayers();
    // Clears just the creation zone's bits: with layers 1111 and a zone mask of 0100 in binary,
    // 1011 remains pickable.
    _gestures->SetSelectionLayers(_previousSelectionLayers & ~_cameraManager.CreationZoneLayerMask());
    _onFingerDown = _gestures->FingerDown().Subscribe(
        [this](const engine::Finger& finger) { OnFingerDown(finger); });
    _onObjectSelected = _gestures->ObjectSelected().Subscribe(
        [this](engine::TouchSelectable& selectable, const engine::Finger& finger) {
            OnObjectSelected(selectable, finger);
        });
}

void TrelkObjectManipulationManager::Dispose() {
    // A live finger-down connection proves that Initialize saved the earlier layers; without this
    // test the default of ~0 could be written over the layer's own setting. It has to be tested
    // before the releases below.
    if (_gestures != nullptr && _onFingerDown.IsConnected()) {
        _gestures->SetSelectionLayers(_previousSelectionLayers);
    }
    _onFingerDown.Release();
    _onObjectSelected.Release();
    _onManipulationState.Release();
    _onDragStarted.Release();
    _onDragStopped.Release();
}

// Changes only this record, not the gesture layer's selection. Tick overwrites it as soon as the
// layer has a selected object while manipulation is allowed.
void TrelkObjectManipulationManager::SetSelectedTrelkObject(TrelkObject* trelkObject) {
    _selectedTrelkObject = trelkObject;
}

// On a miss `hit` is left as it was, so callers must use it only after a true result.
bool TrelkObjectManipulationManager::CreationZoneHit(engine::Vector2 screenPoint,
                                                     engine::Vector3& hit) const {
    engine::RaycastHit raycastHit;
    if (!_cameraManager.GetRaycastHit({screenPoint.x, screenPoint.y, 0.0f},
                                      _cameraManager.CreationZoneLayer(), raycastHit,
                                      RaycastDistance)) {
        return false;
    }
    hit = raycastHit.point;
    return true;
}

// With nothing selected the cast works on null and yields null, so the answer is false.
bool TrelkObjectManipulationManager::SelectedIsText() const {
    return dynamic_cast<TrelkTextStickerObject*>(_selectedTrelkObject.Get()) != nullptr;
}

void TrelkObjectManipulationManager::Tick() {
    if (!_canManipulate || _gestures == nullptr) {
        return;
    }
    // Only the first selected object is manipulated. If it carries no TrelkObject, the recorded
    // selection becomes null as well.
    selectedObjects = _gestures->Selected();
    if (selectedObjects.empty()) {
        return;
    }
    engine::Handle<TrelkObject> target = selectedObjects.front()->GetComponent<TrelkObject>();
    _selectedTrelkObject = target;
    if (!target) {
        return;
    }
    const std::vector<engine::Finger> fingers = _gestures->Fingers(true);
    const std::optional<engine::Vector2> center = engine::Gestures::ScreenCenter(fingers);
    if (!center) {
        return;  // nobody touches the selection: it stays where it is
    }
    engine::Transform& transform = target->GetTransform();

    engine::Vector3 hit;
    // Subtracting the offset keeps the grabbed point under the fingers: grabbed at x = 1 with the
    // object at 0.5, the offset is 0.5, so a hit at 3 puts the object at 2.5. When the ray misses,
    // the position stays but twist and pinch still apply.
    if (CreationZoneHit(*center, hit)) {
        transform.SetPosition(hit - hitOffset);
    }

    transform.Rotate(RotationalAxis, engine::Gestures::TwistDegrees(fingers), engine::Space::Self);
    _analytics.UserRotatedCreationContent();

    const float pinch = engine::Gestures::PinchScale(fingers);
    if (std::abs(pinch - 1.0f) < std::numeric_limits<float>::denorm_min()) {
        return;
    }
    // The x scale stands for all three axes, so writing it back keeps the object uniform. A pinch
    // of 1.5 on scale 6 gives 9 and is held at 8; 0.4 on 0.2 gives 0.08 and is raised to 0.1.
    const float scale =
        std::clamp(pinch * transform.LocalScale().x, MinScale, MaxScale);
    transform.SetLocalScale({scale, scale, scale});
    _analytics.UserScaledCreationContent();
}

void TrelkObjectManipulationManager::OnFingerDown(const engine::Finger& finger) {
    const std::vector<engine::TouchSelectable*> selected = _gestures->Selected();
    if (selected.empty()) {
        _selectedTrelkObject = nullptr;
        // A touch on the UI must not close the text tool, or using its own controls would dismiss
        // it.
        if (!finger.StartedOverUi) {
            SendViewGraphEvent(ViewGraphEvent::HideTextToolView);
        }
        return;
    }
    // Taken anew for each finger because a further finger shifts the centre. With the object at x
    // = 0 and one finger at 1, the offset is 1; if a second finger moves the centre's hit to 2,
    // the old offset would make the object jump to 1, while the new offset of 2 keeps it at 0.
    const std::vector<engine::Finger> fingers = _gestures->Fingers(true);
    const std::optional<engine::Vector2> center = engine::Gestures::ScreenCenter(fingers);
    engine::Vector3 hit;
    if (center && CreationZoneHit(*center, hit)) {
        hitOffset = hit - selected.front()->GetTransform().Position();
    }
}

void TrelkObjectManipulationManager::OnObjectSelected(engine::TouchSelectable& selectable,
                                                      const engine::Finger& /*finger*/) {
    engine::Handle<TrelkObject> trelkObject = selectable.GetComponent<TrelkObject>();
    if (!trelkObject) {
        return;
    }
    // Recorded before the signal fires, so listeners that ask for the selected object already get
    // the new one.
    _selectedTrelkObject = trelkObject;
    _signalBus.Fire(SelectedObjectChangedSignal{trelkObject.Get()});
    // Tested again because a listener may have destroyed the object during the signal, which
    // empties the handle.
    if (!trelkObject) {
        return;
    }
    // Image stickers close the text tool. A text sticker becomes the active text instead, which
    // opens the tool, but not during a drag: OnDragStopped then makes up for it.
    if (dynamic_cast<TrelkStickerSpriteStickerObject*>(trelkObject.Get()) != nullptr ||
        dynamic_cast<TrelkStickerImportedImageStickerObject*>(trelkObject.Get()) != nullptr) {
        SendViewGraphEvent(ViewGraphEvent::HideTextToolView);
    } else if (auto* text = dynamic_cast<TrelkTextStickerObject*>(trelkObject.Get());
               text != nullptr && !_isDraggingTrelkObject) {
        _signalBus.Fire(SetActiveTrelkTextSignal{text});
    }
}

// Gates Tick only; selections and finger-downs are still recorded while manipulation is off.
void TrelkObjectManipulationManager::OnSetManipulationState(const SetManipulationStateSignal& s) {
    _canManipulate = s.ManipulationEnabled();
}

void TrelkObjectManipulationManager::OnDragStarted() {
    _isDraggingTrelkObject = true;
    if (SelectedIsText()) {
        SendViewGraphEvent(ViewGraphEvent::HideTextToolView);
    }
}

void TrelkObjectManipulationManager::OnDragStopped() {
    _isDraggingTrelkObject = false;
    // Brings back the tool that OnDragStarted hid. If the object was destroyed meanwhile, the
    // handle gives null, the cast gives null and no signal is sent.
    if (auto* text = dynamic_cast<TrelkTextStickerObject*>(_selectedTrelkObject.Get())) {
        _signalBus.Fire(SetActiveTrelkTextSignal{text});
    }
}

}  // namespace trelk
