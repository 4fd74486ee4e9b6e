/*
 * Keeps a handle to the current content system, which receives the additions and gives up what is
 * deleted. A session anchor signal starts a coroutine that makes the system and stores the handle;
 * until then the add methods log an error and make nothing. An addition goes through the system
 * lookup, the generator and, last, OnTrelkToolUsed, which handles touch picking, the change signal
 * and analytics. Text and sprite stickers first ask the camera for a spot. Calls out of this class
 * may run listeners that destroy objects, so handles are tested again at several points.
 */
#include "module/creation/CreationToolsManager.h"

#include "engine/async/Forget.h"
#include "engine/async/Awaitables.h"
#include "engine/base/log.h"
#include "engine/input/TouchSelectable.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/scene/Transform.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/content/ITrelkContentSystemGenerator.h"
#include "module/content/TrelkContentSystem.h"
#include "module/content/TrelkObject.h"
#include "module/content/TrelkStickerImportedImageStickerObject.h"
#include "module/content/TrelkStickerSpriteStickerObject.h"
#include "module/content/TrelkTemplateStickerObject.h"
#include "module/content/TrelkTextStickerObject.h"
#include "module/core/CameraManager.h"
#include "module/core/TrelkConstants.h"
#include "module/creation/AutoAddManipulationControls.h"
#include "module/creation/TrelkObjectManipulationManager.h"
#include "module/networking/TrelkDataManager.h"
#include "module/ui/ViewShellPopups.h"
#include "platform/ar/ArAnchor.h"

namespace trelk {

namespace {

const engine::Logger CreationToolsManagerLog("CreationToolsManager");

using namespace TrelkSignals::CreationTools;

}  // namespace

// Only stores the references, so all six collaborators must outlive the service. Nothing is
// subscribed yet: no handler can run before Initialize.
CreationToolsManager::CreationToolsManager(engine::SignalBus& signalBus,
                                           TrelkDataManager& trelkDataManager,
                                           ITrelkContentSystemGenerator& generator,
                                           CameraManager& cameraManager,
                                           TrelkObjectManipulationManager& manipulationManager,
                                           ArAnalyticsManager& analytics)
    : _signalBus(signalBus),
      _trelkDataManager(trelkDataManager),
      _generator(generator),
      _cameraManager(cameraManager),
      _manipulationManager(manipulationManager),
      _analytics(analytics) {
}

void CreationToolsManager::Initialize() {
    _onSessionAnchor = _signalBus.Subscribe<TrelkSignals::Anchors::SessionAnchorGeneratedSignal>(
        this, &CreationToolsManager::OnSessionAnchorGenerated);
    _onStickerSelected = _signalBus.Subscribe<StickerSelectedFromMenuSignal>(
        this, &CreationToolsManager::OnStickerSelectedFromMenu);
}

// With the subscriptions gone no new signal starts a task. Clearing the flag then makes a task
// that is waiting for the generator give up before it stores its system.
void CreationToolsManager::Dispose() {
    _onSessionAnchor.Release();
    _onStickerSelected.Release();
    *_alive = false;
}

int CreationToolsManager::ActiveContentObjectCount() const {
    // Having no system yet counts as zero objects, so the count can be asked for before the first
    // anchor.
    const TrelkContentSystem* system = ActiveTrelkContentSystem();
    return system != nullptr ? system->AllObjectsCount() : 0;
}

// The views point at string literals, so they stay valid for as long as the program runs.
std::string_view CreationToolsManager::ContentTypeName(TrelkContentType type) {
    switch (type) {
        case TrelkContentType::None:
            return "None";
        case TrelkContentType::Sticker:
            return "Sticker";
        case TrelkContentType::Text:
            return "Text";
        case TrelkContentType::ImportedImage:
            return "ImportedImage";
        case TrelkContentType::Particles:
            return "Particles";
        case TrelkContentType::Gif:
            return "Gif";
        case TrelkContentType::Video:
            return "Video";
        case TrelkContentType::Model:
            return "Model";
        case TrelkContentType::Template:
            return "AddressablePrefab";
    }
    // Reached only by a value outside the cases above, such as one cast from an integer; it is
    // reported like None.
    return "None";
}

void CreationToolsManager::OnSessionAnchorGenerated(
    const TrelkSignals::Anchors::SessionAnchorGeneratedSignal& signal) {
    // A signal without an anchor leaves this handle empty, and the system is then made without
    // being moved or parented.
    engine::Handle<engine::Transform> anchor;
    if (signal.SessionAnchor != nullptr) {
        anchor = &signal.SessionAnchor->GetTransform();
    }
    engine::Forget(CreateContentSystem(anchor), "CreationToolsManager");
}

// The anchor is taken by value because the coroutine can outlive the call that started it. A
// handle kept in its frame can still tell, after the awaits, whether the transform exists.
engine::Task<void> CreationToolsManager::CreateContentSystem(
    engine::Handle<engine::Transform> anchor) {
    // The local copy keeps the flag itself alive, so the test after the generator's await can be
    // made without reading a member.
    const std::shared_ptr<bool> alive = _alive;
    co_await engine::SwitchToMainThread();
    _trelkDataManager.GenerateNewTrelk();
    engine::Handle<TrelkContentSystem> system = co_await _generator.GenerateNewSystem();
    // The service may have been disposed during the await, so the flag is tested before the member
    // is written. An empty system handle also ends the task here and leaves the earlier system, if
    // there is one, active.
    if (!*alive || !system) {
        co_return;
    }
    // A later anchor overwrites this handle. The earlier system is not destroyed here; it only
    // stops receiving additions.
    _activeTrelkContentSystem = system;
    if (engine::Transform* parent = anchor.Get()) {
        engine::Transform& root = system->GetTransform();
        root.SetPositionAndRotation(parent->Position(), parent->Rotation());
        root.SetParent(parent, true);
        // Set after SetParent, so that the local scale ends at one whatever the parenting made of
        // it.
        root.SetLocalScale(engine::Vector3::One());
    }
}

void CreationToolsManager::OnStickerSelectedFromMenu(
    const StickerSelectedFromMenuSignal& signal) {
    AddSpriteStickerToTrelkContentSystem(signal.StickerAddress);
}

// The argument is only the noun of the log line: "a sticker" gives "No content system to add a
// sticker to: the session anchor has not been made".
TrelkContentSystem* CreationToolsManager::RequireSystem(std::string_view what) const {
    TrelkContentSystem* system = ActiveTrelkContentSystem();
    if (system == nullptr) {
        CreationToolsManagerLog.Error(
            "No content system to add {} to: the session anchor has not been made", what);
    }
    return system;
}

// The placement test comes first, so an attempt outside the zone reaches analytics even while
// there is no content system. False also covers a missing system and a generator that made
// nothing.
bool CreationToolsManager::AddTextToTrelkContentSystem(const std::string& textToAdd) {
    HitData hit;
    if (!_cameraManager.GetContentPlacementHitData(hit)) {
        _analytics.UserAttemptedToCreateOutsideCreationZone();
        return false;
    }
    TrelkContentSystem* system = RequireSystem("a text");
    if (system == nullptr) {
        return false;
    }
    engine::Handle<TrelkTextStickerObject> text = _generator.AddText(*system, textToAdd, hit);
    if (!text) {
        return false;
    }
    _manipulationManager.SetSelectedTrelkObject(text.Get());
    _signalBus.Fire(SetActiveTrelkTextSignal{text.Get()});
    // Selecting the text and firing the signal can both run listeners that delete it, so the
    // handle is tested again before it is dereferenced. The answer is still true, because the text
    // was made.
    if (text) {
        OnTrelkToolUsed(*text);
    }
    return true;
}

void CreationToolsManager::AddSpriteStickerToTrelkContentSystem(const std::string& stickerAddress) {
    HitData hit;
    if (!_cameraManager.GetContentPlacementHitData(hit)) {
        _analytics.UserAttemptedToCreateOutsideCreationZone();
        return;
    }
    TrelkContentSystem* system = RequireSystem("a sticker");
    if (system == nullptr) {
        return;
    }
    engine::Handle<TrelkStickerSpriteStickerObject> sticker =
        _generator.AddSpriteSticker(*system, stickerAddress, hit);
    if (!sticker) {
        return;
    }
    _manipulationManager.SetSelectedTrelkObject(sticker.Get());
    // Without sprite content only the placement event is skipped; the use of the tool is still
    // reported below.
    if (const SpriteSticker* content = sticker->SpriteStickerContent()) {
        _analytics.UserPlacedSticker(*content);
    }
    OnTrelkToolUsed(*sticker);
}

// The caller brings the hit, so neither the camera's placement test nor its analytics event
// applies here.
void CreationToolsManager::AddUserImageToTrelkContentSystem(
    std::shared_ptr<engine::Texture2D> texture, const HitData& hitData) {
    TrelkContentSystem* system = RequireSystem("a photo");
    if (system == nullptr) {
        return;
    }
    engine::Handle<TrelkStickerImportedImageStickerObject> image =
        _generator.AddImportedImage(*system, texture, hitData);
    if (!image) {
        return;
    }
    _manipulationManager.SetSelectedTrelkObject(image.Get());
    OnTrelkToolUsed(*image);
}

void CreationToolsManager::AddTemplateStickerToTrelkContentSystem(
    TrelkTemplateStickerObject& sticker) {
    TrelkContentSystem* system = RequireSystem("a template object");
    if (system == nullptr) {
        return;
    }
    // From here on the code works with the object the generator returns, not with the parameter;
    // the controls and the touch component go onto that one.
    engine::Handle<TrelkTemplateStickerObject> added = _generator.AddTemplateSticker(*system, sticker);
    if (!added) {
        return;
    }
    // Template objects also carry the manipulation toolkit's controls.
    if (!added->GetComponent<AutoAddManipulationControls>()) {
        added->GetGameObject().AddComponent<AutoAddManipulationControls>();
    }
    OnTrelkToolUsed(*added);
}

// The last step of all four additions. The change signal goes out before analytics is told, so
// listeners act first.
void CreationToolsManager::OnTrelkToolUsed(TrelkObject& trelkObject) {
    // Every content object is picked by touch.
    engine::GameObject& object = trelkObject.GetGameObject();
    if (!object.GetComponent<engine::TouchSelectable>()) {
        object.AddComponent<engine::TouchSelectable>();
    }
    const engine::Handle<TrelkObject> alive(&trelkObject);
    _signalBus.Fire(TrelkContentSystemContentUpdatedSignal(&trelkObject));
    // A listener may have destroyed the object, which the handle shows. Without an object or its
    // content there is no type to name, so nothing is reported.
    if (!alive || trelkObject.Content() == nullptr) {
        return;
    }
    const std::string_view tool = ContentTypeName(trelkObject.Content()->GetContentType());
    // Called on every addition, since this class keeps no record of earlier uses. For a text
    // object both events receive "Text".
    _analytics.CreationFirstUseToolCurrentSession(tool);
    _analytics.CreationToolSelected(tool);
}

void CreationToolsManager::DeleteTrelkObject(TrelkObject& object, bool deleteInstant) {
    DeleteTrelkObject(&object, deleteInstant);
}

void CreationToolsManager::DeleteTrelkObject(TrelkObject* object, bool deleteInstant) {
    // The handle lets the later steps notice that the object has gone, which a raw pointer could
    // not show.
    const engine::Handle<TrelkObject> target(object);
    if (!target) {
        CreationToolsManagerLog.Warning("Trying to delete a NULL TrelkObject");
        return;
    }
    if (target->Content() != nullptr &&
        target->Content()->GetContentType() == TrelkContentType::Text) {
        SendViewGraphEvent(ViewGraphEvent::HideTextToolView);
    }
    // Clears the selection whichever object holds it, so that the manager does not go on holding
    // one that is about to be destroyed.
    _manipulationManager.SetSelectedTrelkObject(nullptr);
    if (!target) {
        return;  // a listener of the graph took it away
    }
    if (TrelkContentSystem* system = ActiveTrelkContentSystem()) {
        system->RemoveTrelkObject(target.Get());
    }
    // The object has already left the system when this runs. An instant deletion passes 0 seconds;
    // otherwise the object stays in the scene for 1 second more while no longer being part of the
    // content.
    engine::Object::Destroy(&target->GetGameObject(), deleteInstant ? 0.0f : DelayedDeleteSeconds);
    // Fired after RemoveTrelkObject, so listeners that look at the system find the removal already
    // made.
    _signalBus.Fire(TrelkContentSystemContentUpdatedSignal(nullptr));
    _analytics.UserDeletedContent();
}

}  // namespace trelk
